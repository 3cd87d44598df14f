// The board's answers to the UART register accesses the CPU decodes: the
// chip's own, the IRQ wire it drives, what the board watches (the port
// closed with DTR kept) and the kept accesses of a byte's interrupt.
#include "platform/hardware/Board.h"
#include "platform/hardware/HardwareModel.h"

namespace {

// Notes the port the door closes with DTR kept: its line is the one lent to
// a program run from the door.
void WatchModemControl(Board& board, int index, uint8_t value) {
  const bool wasOpen = board.uarts[index].mcr & UART_MCR_OUT2;
  if (wasOpen && !(value & UART_MCR_OUT2) && (value & UART_MCR_DTR)) board.closedWithDtr = index;
}

void Before(KeptAccess* k, const Board& board, int index) {
  std::memcpy(k->before.bytes, &board.uarts[index], UartState::kSize);
  k->picBefore = board.pic;
  k->partnerOut = board.uarts[index ^ 2].irqOut;
}

void After(KeptAccess* k, const Board& board, int index) {
  std::memcpy(k->after.bytes, &board.uarts[index], UartState::kSize);
  k->picAfter = board.pic;
  k->pendingAfter = PicPendingIrq(&board.pic) >= 0;
  k->index = index;
}

}  // namespace

uint8_t BoardRead(Board& board, int index, unsigned offset) {
  Uart8250& uart = board.uarts[index];
  const uint8_t value = UartRead(&uart, offset);
  BoardSyncIrq(board, &uart);
  return value;
}

void BoardWrite(Board& board, int index, unsigned offset, uint8_t value) {
  Uart8250& uart = board.uarts[index];
  if ((offset & 7u) == UART_MCR) WatchModemControl(board, index, value);
  UartWrite(&uart, offset, value);
  BoardSyncIrq(board, &uart);
}

bool BoardReadIirKept(Board& board, int index, uint8_t* value) {
  if (!board.keepAccesses) {
    *value = BoardRead(board, index, UART_IIR);
    return PicPendingIrq(&board.pic) >= 0;
  }
  Before(&board.keptIir, board, index);
  *value = BoardRead(board, index, UART_IIR);
  After(&board.keptIir, board, index);
  board.keptIir.value = *value;
  return board.keptIir.pendingAfter;
}

// A byte the line's window takes goes out at once during a service pass,
// unless the chip is in loopback or its line is lent; only then is it kept.
bool BoardWriteThrKept(Board& board, int index, uint8_t value) {
  Uart8250& uart = board.uarts[index];
  if (!board.keepAccesses || (uart.lcr & UART_LCR_DLAB) || !uart.inPass || UartLoopback(&uart) ||
      uart.lineHeld || !uart.line->Window().Takes(value)) {
    BoardWrite(board, index, UART_THR, value);
    return PicPendingIrq(&board.pic) >= 0;
  }
  Before(&board.keptThr, board, index);
  BoardWrite(board, index, UART_THR, value);
  After(&board.keptThr, board, index);
  return board.keptThr.pendingAfter;
}

void HardwareKeepAccesses(bool on) {
  Board& board = TheBoard();
  board.keepAccesses = on;
  board.keptIir.index = -1;
  board.keptThr.index = -1;
}
