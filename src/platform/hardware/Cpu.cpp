// The CPU side of the software PC: I/O ports, the interrupt flag, the
// vector table, and synchronous interrupt delivery. There is one thread:
// an interrupt runs to completion inside the call that delivered it.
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

// An MSR read has more to it than a register: a modem line that changed
// since the last look interrupts before the read that would see it, as the
// chip's own interrupt would.
[[gnu::noinline]] uint8_t ReadModemStatus(Board& board, int index) {
  Uart8250* uart = &board.uarts[index];
  UartSampleModemLines(uart);
  BoardSyncIrq(board, uart);
  if (cpu.interruptFlag) CpuDeliverInterrupts();
  const uint8_t value = BoardRead(board, index, UART_MSR);
  if (DeliveryDue(board)) return DeliverAfterRead(value);
  return value;
}

// The UART of an I/O port by its index on the board, or -1.
int UartIndexAt(uint16_t port) { return port < 0x400 ? kUartBlocks.uartOfBlock[port >> 3] : -1; }

}  // namespace

// The bus decodes the port and the chip that answers it does the rest.
// The UARTs are looked at first: nearly every access is one of theirs.
// Their bases are multiples of 8, so the low three bits are the register.
// Whatever the 8259 has pending after the access is delivered before it
// returns, with no call unless something is to be delivered; the two
// accesses of a byte's interrupt are told by the board whether anything is.
uint8_t PortIn(uint16_t port) {
  Board& board = gBoard;
  ++board.portAccesses;
  const int index = UartIndexAt(port);
  uint8_t value = 0xFF;  // nothing decodes the address: the bus floats high
  if (index >= 0) {
    const unsigned offset = port & 7u;
    if (offset == UART_IIR) {
      const bool pending = BoardReadIir(board, index, &value);
      if (cpu.interruptFlag && pending) return DeliverAfterRead(value);
      return value;
    }
    if (offset == UART_MSR) return ReadModemStatus(board, index);
    value = BoardRead(board, index, offset);
  } else if (port == PIC_COMMAND || port == PIC_DATA) {
    value = PicRead(&board.pic, port);
  }
  if (DeliveryDue(board)) return DeliverAfterRead(value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  Board& board = gBoard;
  ++board.portAccesses;
  const int index = UartIndexAt(port);
  if (index >= 0) {
    const unsigned offset = port & 7u;
    if (offset == UART_THR) {
      if (BoardWriteThr(board, index, value) && cpu.interruptFlag) DeliverAfterWrite();
      return;
    }
    BoardWrite(board, index, offset, value);
  } else if (port == PIC_COMMAND || port == PIC_DATA) {
    PicWrite(&board.pic, port, value);
  }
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
