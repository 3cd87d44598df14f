// Building the serial board, servicing it from the platform's wait calls,
// and lending a line to a program run from the door.
#include "platform/hardware/HardwareModel.h"

#include "platform/hardware/Board.h"

namespace {

void PlugIn(Board& board, int index, std::unique_ptr<Line> line) {
  board.lines[index] = std::move(line);
  UartReset(&board.uarts[index], kUartBases[index], kUartIrqs[index], board.lines[index].get());
}

// The board as it comes out of the box: nothing plugged into any UART.
Board MakeBoard() {
  Board board;
  for (int i = 0; i < kUartCount; ++i) PlugIn(board, i, std::make_unique<UnpluggedLine>());
  return board;
}

}  // namespace

Board gBoard = MakeBoard();

// The line behind each descriptor the last HardwarePollFds filled.
int gPolledLine[kUartCount];

uint64_t HardwarePortAccessCount() { return TheBoard().portAccesses; }

void BoardSyncIrqs(Board& board) {
  for (const Uart8250& uart : board.uarts) BoardSyncIrq(board, &uart);
}

bool HardwareInit(const MachineConfig& config, std::string* error) {
  std::unique_ptr<Line> made[kUartCount];
  for (int i = 0; i < kUartCount; ++i) {
    made[i] = MakeLine(i, config, error);
    if (!made[i]) return false;
  }
  HardwareShutdown();
  Board& board = TheBoard();
  for (int i = 0; i < kUartCount; ++i) PlugIn(board, i, std::move(made[i]));
  PicReset(&board.pic);
  board.closedWithDtr = -1;
  board.lent = -1;
  CpuReset();
  return true;
}

void HardwareLineUp(int uartIndex, Line* line) { TheBoard().uarts[uartIndex].line = line; }

void HardwareService() {
  Board& board = TheBoard();
  for (Uart8250& uart : board.uarts) UartBeginPass(&uart);
  BoardSyncIrqs(board);
  CpuDeliverInterrupts();
  for (Uart8250& uart : board.uarts) UartEndPass(&uart);
  // What the interrupts shifted out during this pass goes out in one write.
  for (int i = 0; i < kUartCount; ++i) {
    if (i != board.lent) board.lines[i]->Service(UartWantsInput(&board.uarts[i]));
  }
}

void HardwareWriteLines() {
  Board& board = TheBoard();
  for (int i = 0; i < kUartCount; ++i) {
    if (i != board.lent) board.lines[i]->Service(false);
  }
}

int HardwarePollFds(struct pollfd* fds, int max, int* timeoutMs) {
  Board& board = TheBoard();
  int count = 0;
  for (int i = 0; i < kUartCount && count < max; ++i) {
    if (i == board.lent) continue;
    const Uart8250& uart = board.uarts[i];
    Line& line = *board.lines[i];
    bool soon = false;
    if (line.PollFd(&fds[count], UartWantsInput(&uart), &soon)) gPolledLine[count++] = i;
    const int look = line.LookAgainMs();
    if (look >= 0 && look < *timeoutMs) *timeoutMs = look;
    // A byte waiting in THR goes out at the next pass, if the line has room.
    if (!(uart.lsr & UART_LSR_THRE) && line.CanSend()) soon = true;
    if (soon) *timeoutMs = 0;
  }
  return count;
}

void HardwarePolled(const struct pollfd* fds, int count) {
  Board& board = TheBoard();
  for (int k = 0; k < count && k < kUartCount; ++k) {
    if (fds[k].revents != 0 && gPolledLine[k] != board.lent)
      board.lines[gPolledLine[k]]->Polled(fds[k].revents);
  }
}

int HardwareLendLine() {
  Board& board = TheBoard();
  int index = board.closedWithDtr;
  if (index < 0) return -1;
  if (board.lent >= 0) HardwareReturnLine();
  int fd = board.lines[index]->Lend();
  board.uarts[index].lineHeld = true;
  board.lent = index;
  return fd;
}

bool HardwareRelayLent(ProgramGroup* program) {
  Board& board = TheBoard();
  return board.lent >= 0 && board.lines[board.lent]->RelayFor(program);
}

bool HardwareLentCarrier() {
  Board& board = TheBoard();
  return board.lent < 0 || board.lines[board.lent]->LentCarrier();
}

void HardwareReturnLine() {
  Board& board = TheBoard();
  if (board.lent < 0) return;
  board.lines[board.lent]->Return();
  board.uarts[board.lent].lineHeld = false;
  board.lent = -1;
}

void HardwareShutdown() {
  Board& board = TheBoard();
  HardwareReturnLine();
  for (Uart8250& uart : board.uarts) UartFinishShifting(&uart);
  for (auto& line : board.lines) {
    if (line) line->Shutdown();
  }
}
