// The CPU side of the software PC: I/O ports, the interrupt flag, the
// vector table, and synchronous interrupt delivery. There is one thread:
// an interrupt runs to completion inside the call that delivered it.
#include <cstring>

#include "platform/hardware/Board.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/hardware/PcHardware.h"

namespace {

constexpr int kVectorCount = 256;
constexpr int kFirstIrqVector = 8;

// What the BIOS leaves on the hardware interrupts it has no use for: an
// acknowledgement to the 8259 and nothing else.
void DefaultIrqHandler() { PortOut(PIC_COMMAND, PIC_OCW2_EOI); }
void NoHandler() {}

struct Cpu {
  bool interruptFlag = true;
  InterruptVector vectors[kVectorCount];
  Cpu() { Reset(); }
  void Reset() {
    interruptFlag = true;
    for (int n = 0; n < kVectorCount; ++n) vectors[n] = NoHandler;
    for (int irq = 0; irq < 8; ++irq) vectors[kFirstIrqVector + irq] = DefaultIrqHandler;
  }
};

Cpu cpu;

// Notes the port the door closes with DTR kept: its line is the one lent to
// a program run from the door.
void WatchModemControl(Board& board, Uart8250* uart, uint8_t value) {
  bool wasOpen = uart->mcr & UART_MCR_OUT2;
  if (wasOpen && !(value & UART_MCR_OUT2) && (value & UART_MCR_DTR)) {
    board.closedWithDtr = static_cast<int>(uart - board.uarts);
  }
}

}  // namespace

void CpuReset() { cpu.Reset(); }
bool CpuInterruptsEnabled() { return cpu.interruptFlag; }

void CpuDeliverInterrupts() {
  Pic8259& pic = gBoard.pic;
  while (cpu.interruptFlag) {
    int irq = PicPendingIrq(&pic);
    if (irq < 0) return;
    PicAcknowledge(&pic, irq);
    cpu.interruptFlag = false;  // a handler is entered with interrupts off
    cpu.vectors[kFirstIrqVector + irq]();
    cpu.interruptFlag = true;  // and the return restores the flag
  }
}

namespace {

// What the 8259 has pending after a port access made with interrupts
// enabled is delivered before the access returns. Kept out of line so that
// an access that delivers nothing makes no call.
[[gnu::noinline]] uint8_t DeliverAfterRead(uint8_t value) {
  CpuDeliverInterrupts();
  return value;
}
[[gnu::noinline]] void DeliverAfterWrite() { CpuDeliverInterrupts(); }

bool DeliveryDue(const Board& board) { return cpu.interruptFlag && PicPendingIrq(&board.pic) >= 0; }

// The UART accesses with more to them than a register (an MSR read, every
// write but THR), and ports nothing decodes; the 8259's are PortIn's and
// PortOut's own.
[[gnu::noinline]] uint8_t PortInOther(Board& board, Uart8250* uart) {
  uint8_t value = 0xFF;  // nothing decodes the address: the bus floats high
  if (uart) {
    // The modem status register: a modem line that changed since the last
    // look interrupts before the read that would see it, as the chip's own
    // interrupt would.
    UartSampleModemLines(uart);
    BoardSyncIrq(board, uart);
    if (cpu.interruptFlag) CpuDeliverInterrupts();
    value = UartRead(uart, UART_MSR);
    BoardSyncIrq(board, uart);
  }
  if (DeliveryDue(board)) CpuDeliverInterrupts();
  return value;
}

[[gnu::noinline]] void PortOutOther(Board& board, Uart8250* uart, uint16_t port, uint8_t value) {
  if (uart) {
    unsigned offset = port & 7u;
    if (offset == UART_MCR) WatchModemControl(board, uart, value);
    UartWrite(uart, offset, value);
    BoardSyncIrq(board, uart);
  }
  if (DeliveryDue(board)) DeliverAfterWrite();
}

}  // namespace

namespace {

// A byte's interrupt makes two accesses, an IIR read and a THR write, and
// each is a function of the state it finds: the UART's state block, the
// interrupt output of the UART sharing its IRQ line, and the 8259. The last
// one of each kind made the long way is kept with what it found and what it
// left; while a byte after byte is sent, the next access finds the same
// state again and the kept result is put back whole. A THR write is kept
// only when its byte went straight into the line's window, and is put back
// only when the window takes the new byte as well.
struct Replay {
  int index = -1;  // the UART, or -1: nothing kept yet
  UartState before;
  UartState after;
  Pic8259 picBefore;
  Pic8259 picAfter;
  bool partnerOut = false;
  bool pendingAfter = false;  // the 8259 had an interrupt for the CPU after it
  uint8_t value = 0;          // what the read returned
};
Replay iirReplay;
Replay thrReplay;
bool keepAccesses = true;

bool PartnerOut(const Board& board, int index) { return board.uarts[index ^ 2].irqOut; }

void Before(Replay* r, const Board& board, int index) {
  std::memcpy(r->before.bytes, &board.uarts[index], UartState::kSize);
  r->picBefore = board.pic;
  r->partnerOut = PartnerOut(board, index);
}

void After(Replay* r, const Board& board, int index) {
  std::memcpy(r->after.bytes, &board.uarts[index], UartState::kSize);
  r->picAfter = board.pic;
  r->pendingAfter = PicPendingIrq(&board.pic) >= 0;
  r->index = index;
}

// Whether two blocks of bytes are the same, in whole words.
template <std::size_t N>
[[gnu::always_inline]] inline bool SameBytes(const void* a, const void* b) {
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

[[gnu::always_inline]] inline bool Finds(const Replay& r, const Board& board, int index) {
  static_assert(sizeof(Pic8259) == 6);
  return r.index == index && SameBytes<UartState::kSize>(&board.uarts[index], r.before.bytes) &&
         SameBytes<sizeof(Pic8259)>(&board.pic, &r.picBefore) &&
         PartnerOut(board, index) == r.partnerOut;
}

[[gnu::always_inline]] inline void PutBack(const Replay& r, Board& board, int index) {
  // The block is plain bytes at the start of the object (see UartState).
  std::memcpy(static_cast<void*>(&board.uarts[index]), r.after.bytes, UartState::kSize);
  board.pic = r.picAfter;
}

// Every access but the two of a byte's interrupt. Kept out of line, so the
// two short ways below need few registers and no stack.
[[gnu::noinline]] uint8_t PortInAny(Board& board, uint16_t port) {
  Uart8250* uart = BoardUartAt(board, port);
  if (!uart || (port & 7u) == UART_MSR) return PortInOther(board, uart);
  uint8_t value = UartRead(uart, port & 7u);
  BoardSyncIrq(board, uart);
  if (DeliveryDue(board)) return DeliverAfterRead(value);
  return value;
}

[[gnu::noinline]] void PortOutAny(Board& board, uint16_t port, uint8_t value) {
  Uart8250* uart = BoardUartAt(board, port);
  if (!uart || (port & 7u) != UART_THR || (uart->lcr & UART_LCR_DLAB)) {
    PortOutOther(board, uart, port, value);
    return;
  }
  UartWriteThr(uart, value);
  BoardSyncIrq(board, uart);
  if (DeliveryDue(board)) DeliverAfterWrite();
}

// The long ways of the two, keeping what they did.
[[gnu::noinline]] uint8_t ReadIirKept(Board& board, int index) {
  Uart8250& uart = board.uarts[index];
  if (!keepAccesses) return PortInAny(board, uart.base + UART_IIR);
  Before(&iirReplay, board, index);
  uint8_t value = UartRead(&uart, UART_IIR);
  BoardSyncIrq(board, &uart);
  After(&iirReplay, board, index);
  iirReplay.value = value;
  if (DeliveryDue(board)) return DeliverAfterRead(value);
  return value;
}

// A byte the line's window takes goes out at once during a service pass,
// unless the chip is in loopback or its line is lent; only then is it kept.
[[gnu::noinline]] void WriteThrKept(Board& board, int index, uint16_t port, uint8_t value) {
  Uart8250& uart = board.uarts[index];
  if (!keepAccesses || (uart.lcr & UART_LCR_DLAB) || !uart.inPass || UartLoopback(&uart) ||
      uart.lineHeld || !uart.line->Window().Takes(value)) {
    PortOutAny(board, port, value);
    return;
  }
  Before(&thrReplay, board, index);
  UartWriteThr(&uart, value);
  BoardSyncIrq(board, &uart);
  After(&thrReplay, board, index);
  if (DeliveryDue(board)) DeliverAfterWrite();
}

// The UART of an I/O port by its index on the board, or -1.
int UartIndexAt(uint16_t port) { return port < 0x400 ? kUartBlocks.uartOfBlock[port >> 3] : -1; }

}  // namespace

// The UARTs are looked at first: nearly every access is one of theirs.
// Their bases are multiples of 8, so the low three bits are the register.
// The two accesses of a byte's interrupt take the short way when they find
// the state their last time left (see Replay), with no call unless
// something is to be delivered.
uint8_t PortIn(uint16_t port) {
  Board& board = gBoard;
  ++board.portAccesses;
  const int index = UartIndexAt(port);
  if (index < 0 && (port == PIC_COMMAND || port == PIC_DATA)) {
    // The 8259, read at the start of every interrupt: no UART to look at.
    const uint8_t value = PicRead(&board.pic, port);
    if (DeliveryDue(board)) return DeliverAfterRead(value);
    return value;
  }
  if (index < 0 || (port & 7u) != UART_IIR) return PortInAny(board, port);
  if (!Finds(iirReplay, board, index)) return ReadIirKept(board, index);
  PutBack(iirReplay, board, index);
  if (cpu.interruptFlag && iirReplay.pendingAfter) return DeliverAfterRead(iirReplay.value);
  return iirReplay.value;
}

void PortOut(uint16_t port, uint8_t value) {
  Board& board = gBoard;
  ++board.portAccesses;
  const int index = UartIndexAt(port);
  if (index < 0 && (port == PIC_COMMAND || port == PIC_DATA)) {
    // The 8259, written twice in every interrupt (the in-service read and
    // the end of interrupt): no UART to look at.
    PicWrite(&board.pic, port, value);
    if (DeliveryDue(board)) DeliverAfterWrite();
    return;
  }
  if (index < 0 || (port & 7u) != UART_THR) {
    PortOutAny(board, port, value);
    return;
  }
  Uart8250& uart = board.uarts[index];
  SendWindow& window = uart.line->Window();
  if (!Finds(thrReplay, board, index) || !window.Takes(value)) {
    WriteThrKept(board, index, port, value);
    return;
  }
  PutBack(thrReplay, board, index);
  uart.thr = value;
  window.Put(value);
  if (cpu.interruptFlag && thrReplay.pendingAfter) DeliverAfterWrite();
}

void HardwareKeepAccesses(bool on) {
  keepAccesses = on;
  iirReplay.index = -1;
  thrReplay.index = -1;
}

void DisableInterrupts() { cpu.interruptFlag = false; }

void EnableInterrupts() {
  cpu.interruptFlag = true;
  if (PicPendingIrq(&gBoard.pic) >= 0) CpuDeliverInterrupts();
}

InterruptVector GetVector(uint8_t number) { return cpu.vectors[number]; }

void SetVector(uint8_t number, InterruptVector handler) {
  cpu.vectors[number] = handler ? handler : NoHandler;
}
