#pragma once
// An 8250/16450 UART: the registers as the driver sees them, the receiver
// fed by a Line and the transmitter emptying into it. No FIFO.
#include <cstddef>
#include <cstdint>

#include "platform/hardware/Line.h"
#include "platform/hardware/UartRegisters.h"

struct Uart8250 {
  // The chip's registers and inner state, first and together: the board
  // compares and copies them as one block (see UartState, KeptAccess).
  uint8_t rbr = 0;
  uint8_t ier = 0;
  uint8_t iir = UART_IIR_NO_INT;
  uint8_t lcr = 0;
  uint8_t mcr = 0;
  uint8_t lsr = UART_LSR_THRE | UART_LSR_TEMT;
  uint8_t msr = 0;
  uint8_t scr = 0;
  bool thrIpending = false;  // a transmitter-empty cause not yet taken by a read of IIR
  bool irqOut = false;       // the interrupt output as OUT2 lets it through
  bool lineHeld = false;     // the line is lent: the chip neither reads nor writes it
  bool inPass = false;       // a service pass is running: time passes for the chip
  bool shifterBusy = false;  // a byte went into the shift register since the last pass
  uint8_t causes = 0;        // the active interrupt causes as IER bits, as last worked out
  uint8_t irqLine = 0;       // the IRQ the board wires it to
  uint8_t unused = 0;
  // The last byte written to THR: what a byte's interrupt changes every time.
  uint8_t thr = 0;
  uint16_t base = 0;
  uint16_t divider = 0;
  Line* line = nullptr;
};

// The state block at the start of a Uart8250: every field a register
// access reads or changes, but THR and the divisor latch.
struct UartState {
  static constexpr std::size_t kSize = 16;
  uint8_t bytes[kSize];
};
static_assert(offsetof(Uart8250, rbr) == 0 && offsetof(Uart8250, unused) == UartState::kSize - 1 &&
              offsetof(Uart8250, thr) == UartState::kSize);

void UartReset(Uart8250* uart, uint16_t base, uint8_t irqLine, Line* line);
// A register access as the driver makes it (defined below: every port
// access of the CPU goes through one of them, so they are inline).
inline uint8_t UartRead(Uart8250* uart, unsigned offset);
inline void UartWrite(Uart8250* uart, unsigned offset, uint8_t value);

// Time passes for the chip only during a service pass, between these two
// calls. At the start of a pass a byte held in THR goes out when the line
// can take it, the next byte comes in when the receive buffer is free, and
// the modem status inputs are sampled; while the pass lasts, a byte the
// interrupt side writes to THR goes out at once, so one interrupt can send
// byte after byte. Between passes no time passes, so a byte written to THR
// waits there and THRE stays clear.
void UartBeginPass(Uart8250* uart);
void UartEndPass(Uart8250* uart);

// The time it takes to send what the holding register has, with nothing
// delivered meanwhile: before the machine stops, or when the line's
// capture is read, so a byte the door queued last is not left behind.
void UartFinishShifting(Uart8250* uart);

// Looks at the modem status inputs now; a change sets its delta bit.
void UartSampleModemLines(Uart8250* uart);

// Whether the receiver would take a byte now (RBR free, line not lent).
bool UartWantsInput(const Uart8250* uart);

// The single place that works out the pending cause, in the chip's
// priority order, and the level of the interrupt output. The active causes
// are gathered as IER bits (received data is LSR bit 0 and IER bit 0 both)
// and the highest-priority one is looked up.
inline constexpr uint8_t kUartCauseOf[16] = {
    UART_IIR_NO_INT, UART_IIR_RDI,  UART_IIR_THRI, UART_IIR_RDI,  UART_IIR_RLSI, UART_IIR_RLSI,
    UART_IIR_RLSI,   UART_IIR_RLSI, UART_IIR_MSI,  UART_IIR_RDI,  UART_IIR_THRI, UART_IIR_RDI,
    UART_IIR_RLSI,   UART_IIR_RLSI, UART_IIR_RLSI, UART_IIR_RLSI,
};
static_assert(UART_LSR_DR == UART_IER_RDI);

// The pending cause and the interrupt output for a set of active causes.
inline void UartRaiseCauses(Uart8250* s, unsigned active) {
  s->causes = static_cast<uint8_t>(active);
  s->iir = kUartCauseOf[active];
  // OUT2 is the board's gate between the chip and the IRQ line; it is how
  // ports sharing an IRQ stay off it while closed.
  s->irqOut = active != 0 && (s->mcr & UART_MCR_OUT2);
}

inline void UartUpdateIrq(Uart8250* s) {
  // Everything is read before anything is written: the fields are bytes,
  // and a store to one would make the compiler read the others again.
  const unsigned lsr = s->lsr;
  const unsigned msr = s->msr;
  const unsigned ier = s->ier;
  unsigned active = (lsr & UART_LSR_DR) | (s->thrIpending ? UART_IER_THRI : 0u) |
                    ((lsr & UART_LSR_INT_ANY) ? UART_IER_RLSI : 0u) |
                    ((msr & UART_MSR_ANY_DELTA) ? UART_IER_MSI : 0u);
  UartRaiseCauses(s, active & ier);
}

// The same, after an access that changed nothing but the transmitter-empty
// cause (an IIR read that took it, a THR write): the other causes are as
// the last recompute left them, so only that one is looked at again. It is
// what a byte's interrupt does, twice a byte.
inline void UartUpdateThrCause(Uart8250* s) {
  unsigned active = (s->causes & ~UART_IER_THRI) | (s->thrIpending ? (s->ier & UART_IER_THRI) : 0u);
  UartRaiseCauses(s, active);
}

inline bool UartLoopback(const Uart8250* s) { return s->mcr & UART_MCR_LOOP; }

// A byte written to THR that goes straight into the line's window: the one
// way a byte reaches the window, for a write the board puts back from what
// it kept as for one worked out in full.
inline void UartSendKept(Uart8250* s, SendWindow& window, uint8_t byte) {
  s->thr = byte;
  window.Put(byte);
}

// Moves the holding register into the shift register, and so onto the
// line, when the shift register is free and the other end can take it.
// Between service passes no time passes: the shift register takes one byte
// and is busy until the next pass, so a second byte waits in THR with THRE
// clear. During a pass it shifts as fast as the interrupt side feeds it. A
// line that is behind (or lent) holds the byte too: nothing is dropped on
// the chip's account.
inline void UartTransmit(Uart8250* s) {
  if ((s->lsr & UART_LSR_THRE) || (s->shifterBusy && !s->inPass)) return;
  if (UartLoopback(s)) {
    if (s->lsr & UART_LSR_DR) s->lsr |= UART_LSR_OE;
    s->rbr = s->thr;
    s->lsr |= UART_LSR_DR;
  } else if (!s->lineHeld) {
    SendWindow& window = s->line->Window();
    const uint8_t byte = s->thr;
    if (window.Takes(byte)) {
      UartSendKept(s, window, byte);
    } else if (!s->line->SendIfRoom(byte)) {
      return;
    }
  } else {
    return;
  }
  s->lsr |= UART_LSR_THRE;
  if (s->inPass) {
    s->lsr |= UART_LSR_TEMT;
  } else {
    s->shifterBusy = true;
  }
  s->thrIpending = true;
}

// A byte written to THR (DLAB clear): it goes on its way at once if it can.
inline void UartWriteThr(Uart8250* s, uint8_t value) {
  s->thr = value;
  s->lsr &= ~(UART_LSR_THRE | UART_LSR_TEMT);
  s->thrIpending = false;
  UartTransmit(s);
  // Out on the line, the byte changed no cause but this one; in loopback
  // it arrived at the receiver.
  if (UartLoopback(s)) {
    UartUpdateIrq(s);
  } else {
    UartUpdateThrCause(s);
  }
}

inline uint8_t UartRead(Uart8250* s, unsigned offset) {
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
      if ((value & UART_IIR_ID) == UART_IIR_THRI) {
        s->thrIpending = false;
        UartUpdateThrCause(s);
      }
      return value;
    case UART_LCR: return s->lcr;
    case UART_MCR: return s->mcr;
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
    case UART_SCR: return s->scr;
  }
  UartUpdateIrq(s);
  return value;
}

inline void UartWrite(Uart8250* s, unsigned offset, uint8_t value) {
  switch (offset & 7) {
    case UART_THR:
      if (s->lcr & UART_LCR_DLAB) {
        s->divider = (s->divider & 0xFF00) | value;
      } else {
        UartWriteThr(s, value);
        return;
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
    case UART_IIR: break;  // no FIFO control register on this chip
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
    case UART_MSR: break;  // read only
    case UART_SCR: s->scr = value; break;
  }
  UartUpdateIrq(s);
}
