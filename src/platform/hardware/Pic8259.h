#pragma once
// The first 8259 interrupt controller of the PC (command port 0x20, mask
// port 0x21), edge triggered, fixed priority (IRQ 0 highest), as the BIOS
// leaves it programmed.
#include <cstdint>

constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_DATA = 0x21;

constexpr uint8_t PIC_OCW2_EOI = 0x20;       // non-specific end of interrupt
constexpr uint8_t PIC_OCW2_SPECIFIC = 0x40;  // with EOI: the IRQ in bits 0-2
constexpr uint8_t PIC_OCW_SELECT = 0x18;     // bits 3-4 tell OCW2 (00), OCW3 (01), ICW1 (1x)
constexpr uint8_t PIC_OCW3 = 0x08;
constexpr uint8_t PIC_OCW3_RR = 0x02;   // read register command
constexpr uint8_t PIC_OCW3_RIS = 0x01;  // 1 = in-service, 0 = request register
constexpr uint8_t PIC_ICW1 = 0x10;

struct Pic8259 {
  uint8_t irr = 0;
  uint8_t isr = 0;
  uint8_t imr = 0;
  uint8_t lineLevels = 0;  // the IRQ inputs as last seen, for edge detection
  bool readIsr = false;    // what a read of the command port returns
  uint8_t icwStep = 0;     // initialisation words still expected on the data port
};

void PicReset(Pic8259* pic);
uint8_t PicRead(Pic8259* pic, uint16_t port);
void PicWrite(Pic8259* pic, uint16_t port, uint8_t value);

// An IRQ input's level. A rising edge latches the request; the input has
// to stay high until the CPU acknowledges it, so a request whose input
// falls first is withdrawn (the chip's rule for edge-triggered inputs).
inline void PicSetIrq(Pic8259* pic, int irq, bool level) {
  uint8_t bit = static_cast<uint8_t>(1u << irq);
  if (level) {
    if (!(pic->lineLevels & bit)) pic->irr |= bit;
    pic->lineLevels |= bit;
  } else {
    pic->lineLevels &= static_cast<uint8_t>(~bit);
    pic->irr &= static_cast<uint8_t>(~bit);
  }
}

// The IRQ the CPU would be interrupted with now, or -1: the highest-priority
// unmasked request with nothing of the same or higher priority in service.
inline int PicPendingIrq(const Pic8259* pic) {
  unsigned requests = pic->irr & ~pic->imr & 0xFFu;
  if (requests == 0) return -1;
  int irq = __builtin_ctz(requests);
  unsigned sameOrHigher = (2u << irq) - 1;
  return (pic->isr & sameOrHigher) ? -1 : irq;
}

// The CPU's acknowledge: the request moves into service.
void PicAcknowledge(Pic8259* pic, int irq);
