// The CPU side of the software PC: I/O ports, the interrupt flag, the
// vector table, and synchronous interrupt delivery. There is one thread:
// an interrupt runs to completion inside the call that delivered it.
#include "platform/Board.h"
#include "platform/PcHardware.h"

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
    cpu.interruptFlag = true;   // and the return restores the flag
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

[[gnu::noinline]] uint8_t PortInOther(Board& board, Uart8250* uart, uint16_t port) {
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
  } else if (port == PIC_COMMAND || port == PIC_DATA) {
    value = PicRead(&board.pic, port);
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
  } else if (port == PIC_COMMAND || port == PIC_DATA) {
    PicWrite(&board.pic, port, value);
  }
  if (DeliveryDue(board)) DeliverAfterWrite();
}

}  // namespace

// The UARTs are looked at first: nearly every access is one of theirs.
// Their bases are multiples of 8, so the low three bits are the register.
// The registers a byte's interrupt touches (IIR and RBR read, THR written)
// take the short way, with no call unless something is to be delivered.
uint8_t PortIn(uint16_t port) {
  Board& board = gBoard;
  ++board.portAccesses;
  Uart8250* uart = BoardUartAt(board, port);
  if (!uart || (port & 7u) == UART_MSR) return PortInOther(board, uart, port);
  uint8_t value = UartRead(uart, port & 7u);
  BoardSyncIrq(board, uart);
  if (DeliveryDue(board)) return DeliverAfterRead(value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  Board& board = gBoard;
  ++board.portAccesses;
  Uart8250* uart = BoardUartAt(board, port);
  if (!uart || (port & 7u) != UART_THR || (uart->lcr & UART_LCR_DLAB)) {
    PortOutOther(board, uart, port, value);
    return;
  }
  UartWriteThr(uart, value);
  BoardSyncIrq(board, uart);
  if (DeliveryDue(board)) DeliverAfterWrite();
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
