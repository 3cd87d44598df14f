#include "platform/hardware/Uart8250.h"

#include "platform/Process.h"
#include "platform/hardware/Line.h"

// In loopback the modem inputs are wired to the modem outputs.
static uint8_t LoopbackStatus(uint8_t mcr) {
  uint8_t lines = 0;
  if (mcr & UART_MCR_RTS) lines |= UART_MSR_CTS;
  if (mcr & UART_MCR_DTR) lines |= UART_MSR_DSR;
  if (mcr & UART_MCR_OUT1) lines |= UART_MSR_RI;
  if (mcr & UART_MCR_OUT2) lines |= UART_MSR_DCD;
  return lines;
}

static void UartSetStatusLines(Uart8250* s, uint8_t lines) {
  uint8_t old = s->msr;
  uint8_t delta = 0;
  if ((old ^ lines) & UART_MSR_CTS) delta |= UART_MSR_DCTS;
  if ((old ^ lines) & UART_MSR_DSR) delta |= UART_MSR_DDSR;
  if ((old & UART_MSR_RI) && !(lines & UART_MSR_RI)) delta |= UART_MSR_TERI;
  if ((old ^ lines) & UART_MSR_DCD) delta |= UART_MSR_DDCD;
  s->msr = (lines & 0xF0) | (old & UART_MSR_ANY_DELTA) | delta;
}

void UartSampleModemLines(Uart8250* s) {
  if (UartLoopback(s)) {
    UartSetStatusLines(s, LoopbackStatus(s->mcr));
  } else if (!s->lineHeld) {
    // A hang-up the machine was asked for drops the carrier of every line.
    const uint8_t dcd = HangUpRequested() ? 0 : UART_MSR_DCD;
    UartSetStatusLines(s, s->line->StatusLines() & (0x70 | dcd));
  }
  UartUpdateIrq(s);
}

void UartReset(Uart8250* s, uint16_t base, uint8_t irqLine, Line* line) {
  *s = Uart8250{};
  s->base = base;
  s->irqLine = irqLine;
  s->line = line;
  UartUpdateIrq(s);
}

// A UART nobody has programmed (a local session, a port the door does not
// use) leaves its line alone: nothing is read from it and its modem lines
// are not watched.
static bool UartInUse(const Uart8250* s) {
  return s->ier != 0 || (s->mcr & (UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2));
}

bool UartWantsInput(const Uart8250* s) {
  return !(s->lsr & UART_LSR_DR) && !s->lineHeld && !UartLoopback(s) && UartInUse(s);
}

void UartBeginPass(Uart8250* s) {
  s->inPass = true;
  s->shifterBusy = false;
  if (s->lsr & UART_LSR_THRE) s->lsr |= UART_LSR_TEMT;
  // A UART nobody uses, with nothing to send and nothing pending, stays as
  // it is: no byte to shift, none to take in, no modem lines watched.
  if ((s->lsr & UART_LSR_THRE) && !UartInUse(s) && s->causes == 0 && s->iir == UART_IIR_NO_INT &&
      !s->irqOut) {
    return;
  }
  UartTransmit(s);
  uint8_t byte;
  if (UartWantsInput(s) && s->line->Receive(&byte)) {
    s->rbr = byte;
    s->lsr |= UART_LSR_DR;
  }
  if (UartInUse(s)) UartSampleModemLines(s);
  UartUpdateIrq(s);
}

void UartEndPass(Uart8250* s) { s->inPass = false; }

void UartFinishShifting(Uart8250* s) {
  bool inPass = s->inPass;
  s->inPass = true;
  UartTransmit(s);
  s->inPass = inPass;
  UartUpdateIrq(s);
}
