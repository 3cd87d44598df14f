#include "platform/Uart8250.h"

#include "platform/Line.h"

// The single place that works out the pending cause, in the chip's
// priority order, and the level of the interrupt output.
static void UartUpdateIrq(Uart8250* s) {
  uint8_t cause = UART_IIR_NO_INT;
  if ((s->ier & UART_IER_RLSI) && (s->lsr & UART_LSR_INT_ANY)) {
    cause = UART_IIR_RLSI;
  } else if ((s->ier & UART_IER_RDI) && (s->lsr & UART_LSR_DR)) {
    cause = UART_IIR_RDI;
  } else if ((s->ier & UART_IER_THRI) && s->thrIpending) {
    cause = UART_IIR_THRI;
  } else if ((s->ier & UART_IER_MSI) && (s->msr & UART_MSR_ANY_DELTA)) {
    cause = UART_IIR_MSI;
  }
  s->iir = cause;
  // OUT2 is the board's gate between the chip and the IRQ line; it is how
  // ports sharing an IRQ stay off it while closed.
  s->irqOut = cause != UART_IIR_NO_INT && (s->mcr & UART_MCR_OUT2);
}

static bool Loopback(const Uart8250* s) { return s->mcr & UART_MCR_LOOP; }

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
  if (Loopback(s)) {
    UartSetStatusLines(s, LoopbackStatus(s->mcr));
  } else if (!s->lineHeld) {
    UartSetStatusLines(s, s->line->StatusLines() & 0xF0);
  }
  UartUpdateIrq(s);
}

// Moves the holding register into the shift register, and so onto the
// line, when the shift register is free and the other end can take it.
// Between service passes no time passes: the shift register takes one byte
// and is busy until the next pass, so a second byte waits in THR with THRE
// clear. During a pass it shifts as fast as the interrupt side feeds it. A
// line that is behind (or lent) holds the byte too: nothing is dropped on
// the chip's account.
static void UartTransmit(Uart8250* s) {
  if ((s->lsr & UART_LSR_THRE) || (s->shifterBusy && !s->inPass)) return;
  if (Loopback(s)) {
    if (s->lsr & UART_LSR_DR) s->lsr |= UART_LSR_OE;
    s->rbr = s->thr;
    s->lsr |= UART_LSR_DR;
  } else {
    if (s->lineHeld || !s->line->CanSend()) return;
    s->line->Send(s->thr);
  }
  s->lsr |= UART_LSR_THRE;
  if (s->inPass) {
    s->lsr |= UART_LSR_TEMT;
  } else {
    s->shifterBusy = true;
  }
  s->thrIpending = true;
}

void UartReset(Uart8250* s, uint16_t base, uint8_t irqLine, Line* line) {
  *s = Uart8250{};
  s->base = base;
  s->irqLine = irqLine;
  s->line = line;
  UartUpdateIrq(s);
}

uint8_t UartRead(Uart8250* s, unsigned offset) {
  uint8_t value = 0xFF;
  switch (offset & 7) {
    case UART_RBR:
      if (s->lcr & UART_LCR_DLAB) {
        value = s->divider & 0xFF;
      } else {
        value = s->rbr;
        s->lsr &= ~UART_LSR_DR;
      }
      break;
    case UART_IER:  // this and the other plain registers change nothing by being read
      return (s->lcr & UART_LCR_DLAB) ? s->divider >> 8 : s->ier;
    case UART_IIR:
      value = s->iir;
      // Reading IIR is what acknowledges a transmitter-empty cause.
      if ((value & UART_IIR_ID) == UART_IIR_THRI) s->thrIpending = false;
      break;
    case UART_LCR:
      return s->lcr;
    case UART_MCR:
      return s->mcr;
    case UART_LSR:
      value = s->lsr;
      s->lsr &= ~UART_LSR_INT_ANY;
      break;
    case UART_MSR:
      // A read shows the modem lines as they are now, not as of the last
      // service pass: the driver's carrier test depends on it.
      UartSampleModemLines(s);
      value = s->msr;
      s->msr &= ~UART_MSR_ANY_DELTA;
      break;
    case UART_SCR:
      return s->scr;
  }
  UartUpdateIrq(s);
  return value;
}

void UartWrite(Uart8250* s, unsigned offset, uint8_t value) {
  switch (offset & 7) {
    case UART_THR:
      if (s->lcr & UART_LCR_DLAB) {
        s->divider = (s->divider & 0xFF00) | value;
      } else {
        s->thr = value;
        s->lsr &= ~(UART_LSR_THRE | UART_LSR_TEMT);
        s->thrIpending = false;
        UartTransmit(s);
      }
      break;
    case UART_IER:
      if (s->lcr & UART_LCR_DLAB) {
        s->divider = (s->divider & 0x00FF) | (value << 8);
      } else {
        s->ier = value & 0x0F;
        // Enabling the transmit interrupt while the holding register is
        // empty raises the cause at once; disabling it withdraws it.
        s->thrIpending = (s->ier & UART_IER_THRI) && (s->lsr & UART_LSR_THRE);
      }
      break;
    case UART_IIR:
      break;  // no FIFO control register on this chip
    case UART_LCR: {
      uint8_t old = s->lcr;
      s->lcr = value;
      // The format is settled once DLAB is cleared again.
      if (!(value & UART_LCR_DLAB) && old != value && !s->lineHeld) {
        s->line->Format(s->divider, value);
      }
      break;
    }
    case UART_MCR:
      s->mcr = value & 0x1F;
      if (!s->lineHeld) s->line->ModemControl(s->mcr);
      UartSampleModemLines(s);
      break;
    case UART_LSR:
    case UART_MSR:
      break;  // read only
    case UART_SCR:
      s->scr = value;
      break;
  }
  UartUpdateIrq(s);
}

// A UART nobody has programmed (a local session, a port the door does not
// use) leaves its line alone: nothing is read from it and its modem lines
// are not watched.
static bool UartInUse(const Uart8250* s) {
  return s->ier != 0 || (s->mcr & (UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2));
}

bool UartWantsInput(const Uart8250* s) {
  return !(s->lsr & UART_LSR_DR) && !s->lineHeld && !Loopback(s) && UartInUse(s);
}

void UartBeginPass(Uart8250* s) {
  s->inPass = true;
  s->shifterBusy = false;
  if (s->lsr & UART_LSR_THRE) s->lsr |= UART_LSR_TEMT;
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
