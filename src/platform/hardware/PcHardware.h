#pragma once
// The PC's I/O ports, interrupt flag and interrupt vector table, as the UART
// driver programs them. Interrupts are delivered synchronously: when they are
// enabled again, after a port access made with interrupts enabled, and in
// the platform's wait calls (Relax, IdleYield, Delay).
#include <cstdint>

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

void DisableInterrupts();
void EnableInterrupts();

using InterruptVector = void (*)();
InterruptVector GetVector(uint8_t number);
void SetVector(uint8_t number, InterruptVector handler);
