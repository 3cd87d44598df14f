#pragma once
// The interrupt-driven driver for 8250/16450 UARTs on ports 1 to 8, and the
// pseudo-port 0 that stands for a local session (same calls, no hardware).
#include <cstdint>
#include <string_view>
#include "platform/hardware/PcHardware.h"

struct ComPort {
  uint16_t base;
  uint8_t irq;
  uint16_t speed;
  uint8_t parity;
  uint8_t dataBits;
  uint8_t stopBits;
  InterruptVector savedVector;
  volatile uint8_t lastMsr;
  volatile uint8_t lastLsr;
  volatile uint8_t lastIir;
  volatile uint8_t txIdle;
  // Whether the driver's last write to the interrupt enable register turned
  // the transmit interrupt on. Only the driver writes that register, so
  // this is what a read of it would show, without the port access.
  volatile uint8_t txInterruptOn;
  volatile uint16_t rxCount;
  volatile uint16_t txCount;
  uint16_t rxSize;
  uint16_t txSize;
  volatile uint16_t rxHead;
  volatile uint16_t rxTail;
  volatile uint16_t txHead;
  volatile uint16_t txTail;
  uint8_t* rxBuf;
  uint8_t* txBuf;
};

constexpr int kComPortCount = 9;
extern ComPort* ComPorts[kComPortCount];
extern const uint16_t ComBaseTable[kComPortCount];
extern const uint8_t ComIrqTable[kComPortCount];
extern const uint8_t ComParityTable[3];

void ComInit();
void ComOpen(uint8_t port, uint16_t speed, uint8_t parity, uint8_t dataBits, uint8_t stopBits,
             uint16_t rxSize, uint16_t txSize);
void ComSetBaud(uint8_t port, uint16_t speed);
void ComSetLine(uint8_t port, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void ComClose(uint8_t port, bool dropLines);
void ComPutByte(uint8_t port, uint8_t byte);
void ComPutString(uint8_t port, std::string_view text);
// Queues bytes exactly as ComPutByte would, one after another.
void ComPutBytes(uint8_t port, std::string_view bytes);
uint8_t ComGetByte(uint8_t port);
uint8_t ComPeekByte(uint8_t port);
void ComInjectByte(uint8_t port, uint8_t byte);
uint16_t ComRxCount(uint8_t port);
uint16_t ComTxCount(uint8_t port);
void ComFlushRx(uint8_t port);
void ComFlushTx(uint8_t port);
bool ComCarrier(uint8_t port);
uint8_t ComModemStatus(uint8_t port);
void ComSetIrqMask(uint8_t port, uint8_t action);
void ComIsr();

// The modem-line helper.
struct ModemLine {
  uint16_t base;
  uint8_t shadowMcr;
};
void ModemLineInit();
ModemLine* ModemLineLookup(uint8_t port);
bool ComToggleLines(uint8_t port, uint8_t bits);
