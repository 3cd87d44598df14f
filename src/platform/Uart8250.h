#pragma once
// An 8250/16450 UART: the registers as the driver sees them, the receiver
// fed by a Line and the transmitter emptying into it. No FIFO.
#include <cstdint>

class Line;

// Register offsets from the base address.
constexpr unsigned UART_RBR = 0;  // receive buffer (read), DLAB = 0
constexpr unsigned UART_THR = 0;  // transmit holding (write), DLAB = 0
constexpr unsigned UART_DLL = 0;  // divisor latch low, DLAB = 1
constexpr unsigned UART_IER = 1;  // DLAB = 0
constexpr unsigned UART_DLM = 1;  // divisor latch high, DLAB = 1
constexpr unsigned UART_IIR = 2;  // read only (no FIFO control on a 16450)
constexpr unsigned UART_LCR = 3;
constexpr unsigned UART_MCR = 4;
constexpr unsigned UART_LSR = 5;
constexpr unsigned UART_MSR = 6;
constexpr unsigned UART_SCR = 7;

constexpr uint8_t UART_IER_RDI = 0x01;   // received data available
constexpr uint8_t UART_IER_THRI = 0x02;  // transmit holding register empty
constexpr uint8_t UART_IER_RLSI = 0x04;  // receiver line status
constexpr uint8_t UART_IER_MSI = 0x08;   // modem status

constexpr uint8_t UART_IIR_NO_INT = 0x01;
constexpr uint8_t UART_IIR_MSI = 0x00;
constexpr uint8_t UART_IIR_THRI = 0x02;
constexpr uint8_t UART_IIR_RDI = 0x04;
constexpr uint8_t UART_IIR_RLSI = 0x06;
constexpr uint8_t UART_IIR_ID = 0x07;

constexpr uint8_t UART_LCR_WLEN = 0x03;
constexpr uint8_t UART_LCR_STOP = 0x04;
constexpr uint8_t UART_LCR_PARITY = 0x08;
constexpr uint8_t UART_LCR_EPAR = 0x10;
constexpr uint8_t UART_LCR_SPAR = 0x20;
constexpr uint8_t UART_LCR_SBC = 0x40;
constexpr uint8_t UART_LCR_DLAB = 0x80;

constexpr uint8_t UART_MCR_DTR = 0x01;
constexpr uint8_t UART_MCR_RTS = 0x02;
constexpr uint8_t UART_MCR_OUT1 = 0x04;
constexpr uint8_t UART_MCR_OUT2 = 0x08;
constexpr uint8_t UART_MCR_LOOP = 0x10;

constexpr uint8_t UART_LSR_DR = 0x01;
constexpr uint8_t UART_LSR_OE = 0x02;
constexpr uint8_t UART_LSR_PE = 0x04;
constexpr uint8_t UART_LSR_FE = 0x08;
constexpr uint8_t UART_LSR_BI = 0x10;
constexpr uint8_t UART_LSR_THRE = 0x20;
constexpr uint8_t UART_LSR_TEMT = 0x40;
constexpr uint8_t UART_LSR_INT_ANY = UART_LSR_OE | UART_LSR_PE | UART_LSR_FE | UART_LSR_BI;

constexpr uint8_t UART_MSR_DCTS = 0x01;
constexpr uint8_t UART_MSR_DDSR = 0x02;
constexpr uint8_t UART_MSR_TERI = 0x04;
constexpr uint8_t UART_MSR_DDCD = 0x08;
constexpr uint8_t UART_MSR_CTS = 0x10;
constexpr uint8_t UART_MSR_DSR = 0x20;
constexpr uint8_t UART_MSR_RI = 0x40;
constexpr uint8_t UART_MSR_DCD = 0x80;
constexpr uint8_t UART_MSR_ANY_DELTA = 0x0F;

struct Uart8250 {
  uint16_t base = 0;
  uint8_t irqLine = 0;     // the IRQ the board wires it to
  uint16_t divider = 0;
  uint8_t rbr = 0;
  uint8_t thr = 0;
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
  Line* line = nullptr;
};

void UartReset(Uart8250* uart, uint16_t base, uint8_t irqLine, Line* line);
uint8_t UartRead(Uart8250* uart, unsigned offset);
void UartWrite(Uart8250* uart, unsigned offset, uint8_t value);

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
