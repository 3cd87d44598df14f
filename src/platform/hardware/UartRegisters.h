#pragma once
// The 8250/16450's registers as the driver addresses them: offsets from the
// port's base address and the names of their bits.
#include <cstdint>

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
// The modem status inputs, which a line reports in these positions.
constexpr uint8_t UART_MSR_CTS = 0x10;
constexpr uint8_t UART_MSR_DSR = 0x20;
constexpr uint8_t UART_MSR_RI = 0x40;
constexpr uint8_t UART_MSR_DCD = 0x80;
constexpr uint8_t UART_MSR_ANY_DELTA = 0x0F;
