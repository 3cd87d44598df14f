// Random sequences of UART and 8259 register accesses against the hardware
// model, mixed with what the line does (bytes arriving, carrier and CTS
// changing, the far end falling behind) and with the interrupt flag and the
// waits that deliver interrupts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzRig.h"
#include "platform/Clock.h"
#include "platform/PcHardware.h"

namespace {

constexpr uint16_t kPorts[] = {0x20, 0x21, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

// What the handler installed on a vector does, chosen by the input: nothing
// at all, or a driver's routine that reads the causes and sends the EOI.
uint16_t gServicedBase = 0x3F8;
void SilentHandler() {}
void ServingHandler() {
  for (int pass = 0; pass < 8; ++pass) {
    const uint8_t iir = PortIn(gServicedBase + 2);
    if (iir & 1) break;
    switch ((iir >> 1) & 3) {
      case 0: PortIn(gServicedBase + 6); break;
      case 1: break;
      case 2: PortIn(gServicedBase); break;
      case 3: PortIn(gServicedBase + 5); break;
    }
  }
  PortOut(0x20, 0x20);
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void Play(Bytes& in) {
  while (in.More()) {
    const uint8_t op = in.Next();
    const uint16_t base = kPorts[2 + (op >> 4) % 4];
    switch (op % 14) {
      case 0: case 1: case 2:
        PortIn(kPorts[in.Next() % 6] + ((op >> 4) & 7));
        break;
      case 3: case 4: case 5: {
        const uint8_t reg = in.Next();
        PortOut(kPorts[reg % 6] + ((reg >> 4) & 7), in.Next());
        break;
      }
      case 6: DisableInterrupts(); break;
      case 7: EnableInterrupts(); break;
      case 8:
        gServicedBase = base;
        SetVector(8 + 3 + (op >> 4) % 2, (op & 0x80) ? SilentHandler : ServingHandler);
        break;
      case 9: {
        std::string bytes(1 + in.Next() % 16, '\0');
        for (char& c : bytes) c = static_cast<char>(in.Next());
        SimLineDeliver(bytes);
        break;
      }
      case 10: SimLineSetCarrier(op & 0x10); break;
      case 11: SimLineSetCts(op & 0x10); break;
      case 12: SimLineHoldOutput(op & 0x10); break;
      case 13:
        if (op & 0x10) IdleYield(); else Relax();
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  fuzzrig::RunDoor([&in] { Play(in); });
  return 0;
}
