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
constexpr uint8_t PIC_OCW3_RR = 0x02;        // read register command
constexpr uint8_t PIC_OCW3_RIS = 0x01;       // 1 = in-service, 0 = request register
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

// An IRQ input's level; a rising edge latches the request.
void PicSetIrq(Pic8259* pic, int irq, bool level);

// The IRQ the CPU would be interrupted with now, or -1: the highest-priority
// unmasked request with nothing of the same or higher priority in service.
int PicPendingIrq(const Pic8259* pic);

// The CPU's acknowledge: the request moves into service.
void PicAcknowledge(Pic8259* pic, int irq);
