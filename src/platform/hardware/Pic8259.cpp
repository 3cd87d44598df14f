#include "platform/hardware/Pic8259.h"

void PicReset(Pic8259* pic) { *pic = Pic8259{}; }

uint8_t PicRead(Pic8259* pic, uint16_t port) {
  if (port == PIC_DATA) return pic->imr;
  return pic->readIsr ? pic->isr : pic->irr;
}

// Clears the highest-priority bit in service (fixed priority: lowest number).
static void PicEndOfInterrupt(Pic8259* pic) {
  for (int irq = 0; irq < 8; ++irq) {
    if (pic->isr & (1u << irq)) {
      pic->isr &= ~(1u << irq);
      return;
    }
  }
}

void PicWrite(Pic8259* pic, uint16_t port, uint8_t value) {
  if (port == PIC_DATA) {
    // After ICW1 the BIOS-style sequence sends ICW2..ICW4 here; they keep
    // the PC layout (vectors 8..15), so they are taken and not applied.
    if (pic->icwStep > 0) {
      --pic->icwStep;
      return;
    }
    pic->imr = value;
    return;
  }
  if (value & PIC_ICW1) {
    pic->irr = pic->isr = pic->imr = 0;
    pic->readIsr = false;
    // ICW2 always; ICW3 unless single mode (bit 1); ICW4 when bit 0 asks for it.
    pic->icwStep = 1 + ((value & 0x02) ? 0 : 1) + ((value & 0x01) ? 1 : 0);
    return;
  }
  if ((value & PIC_OCW_SELECT) == PIC_OCW3) {
    if (value & PIC_OCW3_RR) pic->readIsr = value & PIC_OCW3_RIS;
    return;
  }
  if (value & PIC_OCW2_EOI) {
    if (value & PIC_OCW2_SPECIFIC) {
      pic->isr &= ~(1u << (value & 7));
    } else {
      PicEndOfInterrupt(pic);
    }
  }
}

void PicAcknowledge(Pic8259* pic, int irq) {
  pic->irr &= ~(1u << irq);
  pic->isr |= 1u << irq;
}
