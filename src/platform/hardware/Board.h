#pragma once
// Inside the platform: the PC's serial board as one piece of state, the
// 8259, the four UARTs and the lines plugged into them. The CPU side
// (Cpu.cpp) only decodes a port and reaches the chips through the board's
// accesses below (BoardAccess.cpp); HardwareModel.cpp builds it.
#include <cstdint>
#include <cstring>
#include <memory>
#include "platform/hardware/Line.h"
#include "platform/hardware/Pic8259.h"
#include "platform/hardware/Uart8250.h"

constexpr int kUartCount = 4;
constexpr uint16_t kUartBases[kUartCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t kUartIrqs[kUartCount] = {4, 3, 4, 3};

// A byte's interrupt makes two accesses, an IIR read and a THR write, and
// each is a function of the state it finds: the UART's state block, the
// interrupt output of the UART sharing its IRQ line, and the 8259. The
// board keeps the last one of each kind made the long way with what it
// found and what it left; while byte after byte is sent, the next access
// finds the same state again and the kept result is put back whole.
struct KeptAccess {
  int index = -1;  // the UART, or -1: nothing kept yet
  UartState before;
  UartState after;
  Pic8259 picBefore;
  Pic8259 picAfter;
  bool partnerOut = false;
  bool pendingAfter = false;  // the 8259 had an interrupt for the CPU after it
  uint8_t value = 0;          // what the read returned
};

struct Board {
  Pic8259 pic;
  Uart8250 uarts[kUartCount];
  std::unique_ptr<Line> lines[kUartCount];
  int closedWithDtr = -1;  // the UART whose port was closed last with DTR kept up
  int lent = -1;           // the UART whose line is lent to a program
  uint64_t portAccesses = 0;
  KeptAccess keptIir;
  KeptAccess keptThr;
  bool keepAccesses = true;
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

// A register access of the UART at this index as the board answers it:
// the chip's own, then the IRQ wire it drives. Nothing is delivered here;
// that is the CPU's.
uint8_t BoardRead(Board& board, int index, unsigned offset);
void BoardWrite(Board& board, int index, unsigned offset, uint8_t value);

// The two accesses of a byte's interrupt the long way, keeping what they
// did (see KeptAccess). Like the short ways below, they return whether the
// 8259 has an interrupt for the CPU after the access, which the kept
// access knows without looking again.
bool BoardReadIirKept(Board& board, int index, uint8_t* value);
bool BoardWriteThrKept(Board& board, int index, uint8_t value);

// Whether two blocks of bytes are the same, in whole words.
template <std::size_t N>
[[gnu::always_inline]] inline bool BoardSameBytes(const void* a, const void* b) {
  static_assert(N == 16 || N == 6);
  if constexpr (N == 16) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, static_cast<const char*>(a) + 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, static_cast<const char*>(b) + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  } else {
    uint32_t a0, b0;
    uint16_t a1, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&a1, static_cast<const char*>(a) + 4, 2);
    std::memcpy(&b0, b, 4);
    std::memcpy(&b1, static_cast<const char*>(b) + 4, 2);
    return a0 == b0 && a1 == b1;
  }
}

[[gnu::always_inline]] inline bool BoardFinds(const KeptAccess& k, const Board& board, int index) {
  static_assert(sizeof(Pic8259) == 6);
  return k.index == index &&
         BoardSameBytes<UartState::kSize>(&board.uarts[index], k.before.bytes) &&
         BoardSameBytes<sizeof(Pic8259)>(&board.pic, &k.picBefore) &&
         board.uarts[index ^ 2].irqOut == k.partnerOut;
}

[[gnu::always_inline]] inline void BoardPutBack(const KeptAccess& k, Board& board, int index) {
  // The block is plain bytes at the start of the object (see UartState).
  std::memcpy(static_cast<void*>(&board.uarts[index]), k.after.bytes, UartState::kSize);
  board.pic = k.picAfter;
}

// The IIR read of a byte's interrupt: the kept one when it finds the same
// state, else the long way.
[[gnu::always_inline]] inline bool BoardReadIir(Board& board, int index, uint8_t* value) {
  if (!BoardFinds(board.keptIir, board, index)) return BoardReadIirKept(board, index, value);
  BoardPutBack(board.keptIir, board, index);
  *value = board.keptIir.value;
  return board.keptIir.pendingAfter;
}

// The THR write of a byte's interrupt. It is kept only when its byte went
// straight into the line's window, and is put back only when the window
// takes the new byte as well.
[[gnu::always_inline]] inline bool BoardWriteThr(Board& board, int index, uint8_t value) {
  Uart8250& uart = board.uarts[index];
  SendWindow& window = uart.line->Window();
  if (!BoardFinds(board.keptThr, board, index) || !window.Takes(value)) {
    return BoardWriteThrKept(board, index, value);
  }
  BoardPutBack(board.keptThr, board, index);
  UartSendKept(&uart, window, value);
  return board.keptThr.pendingAfter;
}

// The CPU: delivers what the 8259 has pending while the interrupt flag is
// set, each through its vector, nesting as the 8259's priorities allow.
void CpuDeliverInterrupts();
// The interrupt flag set and every vector back at the BIOS-like default.
void CpuReset();
bool CpuInterruptsEnabled();

// How many I/O port accesses the CPU has made (tests check that the
// pseudo-port touches no hardware).
uint64_t HardwarePortAccessCount();
