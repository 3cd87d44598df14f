// The interrupt-driven UART driver: one control block per open port with a
// receive and a transmit ring, one service routine for every open port.
#include "serial/ComPort.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Clock.h"
#include "platform/hardware/Pic8259.h"
#include "platform/hardware/UartRegisters.h"
#include "runtime/Ending.h"
#include "runtime/RunTimeError.h"

ComPort* ComPorts[kComPortCount];
const uint16_t ComBaseTable[kComPortCount] = {0,     0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                              0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t ComIrqTable[kComPortCount] = {0, 4, 3, 4, 3, 4, 3, 4, 3};
const uint8_t ComParityTable[3] = {0x00, 0x18, 0x08};

namespace {

// The driver's register values, made of the chip's own bit names.
constexpr uint8_t kIerOff = 0x00;
constexpr uint8_t kIerReceive = UART_IER_RDI | UART_IER_RLSI | UART_IER_MSI;
constexpr uint8_t kIerTransmit = kIerReceive | UART_IER_THRI;
constexpr uint8_t kMcrKeepCall = UART_MCR_DTR | UART_MCR_RTS;
constexpr uint8_t kMcrOpen = kMcrKeepCall | UART_MCR_OUT2;
constexpr uint8_t kMcrHangUp = 0x00;
// Bit 7 of the saved line status marks a byte the full ring dropped.
constexpr uint8_t kLsrDropped = 0x80;

constexpr uint8_t kPicReadIsr = PIC_OCW3 | PIC_OCW3_RR | PIC_OCW3_RIS;
constexpr uint8_t kFirstIrqVector = 8;
constexpr uint32_t kUartClock = 115200;

// The open block of a port, or nullptr for a closed port or a number
// outside 0..8 (a door information file can name any port).
ComPort* OpenPort(uint8_t port) { return port < kComPortCount ? ComPorts[port] : nullptr; }

// Another open hardware port on the same IRQ, lowest number first.
ComPort* OtherPortOnIrq(uint8_t port, uint8_t irq) {
  for (uint8_t other = 1; other < kComPortCount; ++other) {
    if (other != port && ComPorts[other] && ComPorts[other]->irq == irq) return ComPorts[other];
  }
  return nullptr;
}

void ComOnModemStatus(ComPort* p, uint16_t base) { p->lastMsr = PortIn(base + UART_MSR); }

void ComOnTxEmpty(ComPort* p, uint16_t base) {
  if (p->txTail == p->txHead) {
    p->txIdle = 1;
    p->txInterruptOn = 0;
    PortOut(base + UART_IER, kIerReceive);
    return;
  }
  PortOut(base + UART_THR, p->txBuf[p->txTail]);
  uint16_t next = p->txTail + 1;
  p->txTail = next == p->txSize ? 0 : next;
  p->txCount = p->txCount - 1;
}

void ComOnRxData(ComPort* p, uint16_t base) {
  uint16_t next = p->rxHead + 1;
  if (next == p->rxSize) next = 0;
  if (next == p->rxTail) {
    p->lastLsr = p->lastLsr | kLsrDropped;
    PortIn(base + UART_RBR);
    return;
  }
  uint8_t byte = PortIn(base + UART_RBR);
  uint16_t head = p->rxHead;
  p->rxHead = next;
  p->rxBuf[head] = byte;
  p->rxCount = p->rxCount + 1;
}

void ComOnLineStatus(ComPort* p, uint16_t base) { p->lastLsr = PortIn(base + UART_LSR); }

// The IRQ whose interrupt is being handled: a routine can only have been
// interrupted by a higher-priority IRQ, which has finished by the time it
// runs again, so it is the highest-priority bit in service.
int ServedIrq(uint8_t inService) {
  for (int irq = 0; irq < 8; ++irq) {
    if (inService & (1u << irq)) return irq;
  }
  return -1;
}

// Gives back every port still open (DTR kept), for a run-time error.
void CloseAllPorts() {
  for (int port = 0; port < kComPortCount; ++port) {
    if (ComPorts[port] != nullptr) ComClose(static_cast<uint8_t>(port), false);
  }
}

}  // namespace

void ComInit() {
  for (ComPort*& slot : ComPorts) slot = nullptr;
}

void ComOpen(uint8_t port, uint16_t speed, uint8_t parity, uint8_t dataBits, uint8_t stopBits,
             uint16_t rxSize, uint16_t txSize) {
  if (port >= kComPortCount || ComPorts[port]) return;
  if (port != 0 && ComBaseTable[port] == 0) return;
  // An ending by a run-time error gives the ports back before its report.
  SetReleaseHook(CloseAllPorts);

  ComPort* p = new (std::nothrow) ComPort{};
  uint8_t* rx = p ? new (std::nothrow) uint8_t[rxSize] : nullptr;
  uint8_t* tx = rx ? new (std::nothrow) uint8_t[txSize] : nullptr;
  if (!tx) {
    delete[] rx;
    delete p;
    RunTimeError(203, "ComOpen");
  }
  p->base = ComBaseTable[port];
  p->irq = ComIrqTable[port];
  p->rxCount = 0;
  p->txCount = 0;
  p->rxHead = 0;
  p->rxTail = 0;
  p->txHead = 0;
  p->txTail = 0;
  p->txIdle = 0;
  p->rxBuf = rx;
  p->txBuf = tx;
  p->rxSize = rxSize;
  p->txSize = txSize;
  ComPorts[port] = p;
  if (port == 0) {
    p->speed = 0;
    return;
  }

  uint16_t base = p->base;
  PortOut(base + UART_IER, kIerOff);
  PortIn(base + UART_RBR);
  p->lastMsr = PortIn(base + UART_MSR);
  p->lastLsr = PortIn(base + UART_LSR);

  if (ComPort* sharing = OtherPortOnIrq(port, p->irq)) {
    // Every port on the IRQ carries the vector from before the first of
    // them opened, so whichever closes last can put it back.
    p->savedVector = sharing->savedVector;
  } else {
    p->savedVector = GetVector(p->irq + kFirstIrqVector);
    SetVector(p->irq + kFirstIrqVector, ComIsr);
    ComSetIrqMask(port, 1);
  }
  PortOut(base + UART_MCR, kMcrOpen);
  PortOut(base + UART_IER, kIerReceive);

  ComSetBaud(port, speed);
  ComSetLine(port, parity, dataBits, stopBits);
}

void ComSetBaud(uint8_t port, uint16_t speed) {
  ComPort* p = OpenPort(port);
  if (!p) return;
  if (port == 0) {
    p->speed = speed;
    return;
  }
  DisableInterrupts();
  // Below 2 there is no divisor (0 would divide by zero, 1 does not fit in
  // 16 bits): the latch keeps what it holds and only the speed is noted.
  if (speed >= 2) {
    uint16_t base = p->base;
    uint8_t lcr = PortIn(base + UART_LCR);
    PortOut(base + UART_LCR, lcr | UART_LCR_DLAB);
    uint32_t divisor = kUartClock / static_cast<uint32_t>(speed);
    PortOut(base + UART_DLL, divisor & 0xFF);
    PortOut(base + UART_DLM, (divisor >> 8) & 0xFF);
    PortOut(base + UART_LCR, lcr & ~UART_LCR_DLAB);
  }
  p->speed = speed;
  EnableInterrupts();
}

void ComSetLine(uint8_t port, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  ComPort* p = OpenPort(port);
  if (!p) return;
  // Parity codes above 2 are not allowed; they program no parity.
  uint8_t lcr = parity < 3 ? ComParityTable[parity] : 0x00;
  p->parity = parity;
  if (stopBits == 1) {
    p->stopBits = 1;
  } else if (stopBits == 2) {
    lcr |= UART_LCR_STOP;
    p->stopBits = 2;
  }
  switch (dataBits) {
    case 5: p->dataBits = 5; break;
    case 6:
      lcr |= 0x01;
      p->dataBits = 6;
      break;
    case 7:
      lcr |= 0x02;
      p->dataBits = 7;
      break;
    default:
      lcr |= 0x03;
      p->dataBits = 8;
      break;
  }
  if (port == 0) return;
  DisableInterrupts();
  PortOut(p->base + UART_LCR, lcr);
  EnableInterrupts();
}

void ComClose(uint8_t port, bool dropLines) {
  ComPort* p = OpenPort(port);
  if (!p) return;
  DisableInterrupts();
  if (port != 0) {
    if (!OtherPortOnIrq(port, p->irq)) {
      ComSetIrqMask(port, 0);
      SetVector(p->irq + kFirstIrqVector, p->savedVector);
    }
    PortOut(p->base + UART_MCR, dropLines ? kMcrHangUp : kMcrKeepCall);
    p->txInterruptOn = 0;
    PortOut(p->base + UART_IER, kIerOff);
  }
  delete[] p->rxBuf;
  delete[] p->txBuf;
  delete p;
  ComPorts[port] = nullptr;
  EnableInterrupts();
}

void ComPutByte(uint8_t port, uint8_t byte) {
  ComPort* p = OpenPort(port);
  if (!p || port == 0) return;
  // (txHead + 1) modulo txSize, without a division for every byte.
  uint16_t next = p->txHead + 1;
  if (next == p->txSize) next = 0;
  // A full ring on a line whose carrier is gone never empties: the byte
  // goes nowhere, as it would with no one at the other end.
  while (next == p->txTail) {
    if (!(p->lastMsr & UART_MSR_DCD)) return;
    Relax();
  }
  DisableInterrupts();
  p->txIdle = 0;
  p->txBuf[p->txHead] = byte;
  p->txHead = next;
  p->txCount = p->txCount + 1;
  EnableInterrupts();
  if (!p->txInterruptOn) {
    p->txInterruptOn = 1;
    PortOut(p->base + UART_IER, kIerTransmit);
  }
}

// After a ComPutByte interrupts are enabled and nothing is pending (its
// enable delivered it all). A further put with the transmit interrupt on and
// room in the ring then makes no port access and delivers nothing, so such
// a byte only goes into the ring. Any other byte takes the whole ComPutByte.
void ComPutBytes(uint8_t port, std::string_view bytes) {
  ComPort* p = OpenPort(port);
  if (!p || port == 0 || bytes.empty()) return;
  ComPutByte(port, static_cast<uint8_t>(bytes[0]));
  bytes.remove_prefix(1);
  while (!bytes.empty()) {
    const uint16_t size = p->txSize;
    const uint16_t head = p->txHead;
    const uint16_t tail = p->txTail;
    const std::size_t used = head >= tail ? head - tail : size - tail + head;
    const std::size_t room = size - 1 - used;
    if (!p->txInterruptOn || room == 0) {
      ComPutByte(port, static_cast<uint8_t>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    // As many as fit before the ring's end, in one copy.
    const std::size_t run = std::min({room, bytes.size(), static_cast<std::size_t>(size - head)});
    std::memcpy(p->txBuf + head, bytes.data(), run);
    p->txIdle = 0;
    p->txHead = head + run == size ? 0 : static_cast<uint16_t>(head + run);
    p->txCount = static_cast<uint16_t>(p->txCount + run);
    bytes.remove_prefix(run);
  }
}

void ComPutString(uint8_t port, std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);
  while (!text.empty()) {
    std::size_t plain = text.find_first_of("|~");
    ComPutBytes(port, text.substr(0, plain));
    if (plain == std::string_view::npos) return;
    if (text[plain] == '|') {
      ComPutByte(port, 13);
    } else {
      Delay(250);
    }
    text.remove_prefix(plain + 1);
  }
}

uint8_t ComGetByte(uint8_t port) {
  ComPort* p = OpenPort(port);
  if (!p) return 0;
  while (p->rxTail == p->rxHead) Relax();
  uint8_t byte = p->rxBuf[p->rxTail];
  p->rxCount = p->rxCount - 1;
  uint16_t next = p->rxTail + 1;
  p->rxTail = next == p->rxSize ? 0 : next;
  return byte;
}

uint8_t ComPeekByte(uint8_t port) {
  ComPort* p = OpenPort(port);
  if (!p) return 0;
  while (p->rxTail == p->rxHead) Relax();
  return p->rxBuf[p->rxTail];
}

void ComInjectByte(uint8_t port, uint8_t byte) {
  ComPort* p = OpenPort(port);
  if (!p) return;
  DisableInterrupts();
  uint16_t next = p->rxHead + 1;
  if (next == p->rxSize) next = 0;
  if (next != p->rxTail) {
    p->rxBuf[p->rxHead] = byte;
    p->rxHead = next;
    p->rxCount = p->rxCount + 1;
  }
  EnableInterrupts();
}

uint16_t ComRxCount(uint8_t port) {
  ComPort* p = OpenPort(port);
  return p ? p->rxCount : 0;
}

uint16_t ComTxCount(uint8_t port) {
  ComPort* p = OpenPort(port);
  return p && port != 0 ? p->txCount : 0;
}

namespace {

// A ring is emptied with interrupts off, so the ISR never sees it half done.
void EmptyRing(volatile uint16_t& head, volatile uint16_t& tail, volatile uint16_t& count) {
  DisableInterrupts();
  head = 0;
  tail = 0;
  count = 0;
  EnableInterrupts();
}

}  // namespace

void ComFlushRx(uint8_t port) {
  if (ComPort* p = OpenPort(port)) EmptyRing(p->rxHead, p->rxTail, p->rxCount);
}

void ComFlushTx(uint8_t port) {
  if (ComPort* p = OpenPort(port)) EmptyRing(p->txHead, p->txTail, p->txCount);
}

bool ComCarrier(uint8_t port) {
  if (port == 0) return true;
  if (port >= kComPortCount) return false;
  return PortIn(ComBaseTable[port] + UART_MSR) & UART_MSR_DCD;
}

uint8_t ComModemStatus(uint8_t port) {
  ComPort* p = OpenPort(port);
  return p ? p->lastMsr : 0;
}

void ComSetIrqMask(uint8_t port, uint8_t action) {
  if (port == 0 || port >= kComPortCount) return;
  DisableInterrupts();
  uint8_t bit = 1u << ComIrqTable[port];
  if (action == 1) {
    PortOut(PIC_DATA, PortIn(PIC_DATA) & ~bit);
  } else if (action == 0) {
    PortOut(PIC_DATA, PortIn(PIC_DATA) | bit);
  }
  EnableInterrupts();
}

void ComIsr() {
  EnableInterrupts();
  PortOut(PIC_COMMAND, kPicReadIsr);
  int irq = ServedIrq(PortIn(PIC_COMMAND));
  for (uint8_t port = 1; port < kComPortCount; ++port) {
    ComPort* p = ComPorts[port];
    if (!p || p->irq != irq) continue;
    uint16_t base = p->base;
    for (;;) {
      uint8_t iir = PortIn(base + UART_IIR);
      if (iir & UART_IIR_NO_INT) break;
      p->lastIir = iir;
      switch ((iir >> 1) & 0x03) {
        case 0: ComOnModemStatus(p, base); break;
        case 1: ComOnTxEmpty(p, base); break;
        case 2: ComOnRxData(p, base); break;
        case 3: ComOnLineStatus(p, base); break;
      }
    }
  }
  DisableInterrupts();
  PortOut(PIC_COMMAND, PIC_OCW2_EOI);
  EnableInterrupts();
}
