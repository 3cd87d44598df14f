#pragma once
// Inside the platform: the PC's serial board as one piece of state, the
// 8259, the four UARTs and the lines plugged into them. The CPU side
// (Cpu.cpp) reaches the chips through it; HardwareModel.cpp builds it.
#include <cstdint>
#include <memory>
#include "platform/hardware/Line.h"
#include "platform/hardware/Pic8259.h"
#include "platform/hardware/Uart8250.h"

constexpr int kUartCount = 4;
constexpr uint16_t kUartBases[kUartCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kUartIrqs[kUartCount] = {4, 3, 4, 3};

struct Board {
  Pic8259 pic;
  Uart8250 uarts[kUartCount];
  std::unique_ptr<Line> lines[kUartCount];
  int closedWithDtr = -1;  // the UART whose port was closed last with DTR kept up
  int lent = -1;           // the UART whose line is lent to a program
  uint64_t portAccesses = 0;
};

extern Board gBoard;
inline Board& TheBoard() { return gBoard; }

// The UART whose eight registers include this I/O port, or nullptr. Every
// UART sits on an 8-port block below 0x400, so the block number picks it
// from a table: one load for every port access.
constexpr int kPortBlocks = 0x400 >> 3;
struct UartBlockTable {
  int8_t uartOfBlock[kPortBlocks];
  constexpr UartBlockTable() : uartOfBlock() {
    for (int b = 0; b < kPortBlocks; ++b) uartOfBlock[b] = -1;
    for (int i = 0; i < kUartCount; ++i) uartOfBlock[kUartBases[i] >> 3] = static_cast<int8_t>(i);
  }
};
inline constexpr UartBlockTable kUartBlocks{};
inline Uart8250* BoardUartAt(Board& board, uint16_t port) {
  if (port >= 0x400) return nullptr;
  int index = kUartBlocks.uartOfBlock[port >> 3];
  return index < 0 ? nullptr : &board.uarts[index];
}

// Drives the 8259's input of a UART's IRQ from the UARTs on that wire;
// called after every side effect on a UART. The UARTs at 0x3F8 and 0x3E8
// share IRQ 4, those at 0x2F8 and 0x2E8 IRQ 3 (indexes i and i ^ 2).
inline void BoardSyncIrq(Board& board, const Uart8250* uart) {
  int index = static_cast<int>(uart - board.uarts);
  bool level = uart->irqOut || board.uarts[index ^ 2].irqOut;
  PicSetIrq(&board.pic, uart->irqLine, level);
}
void BoardSyncIrqs(Board& board);

// The CPU: delivers what the 8259 has pending while the interrupt flag is
// set, each through its vector, nesting as the 8259's priorities allow.
void CpuDeliverInterrupts();
// The interrupt flag set and every vector back at the BIOS-like default.
void CpuReset();
bool CpuInterruptsEnabled();

// How many I/O port accesses the CPU has made (tests check that the
// pseudo-port touches no hardware).
uint64_t HardwarePortAccessCount();
