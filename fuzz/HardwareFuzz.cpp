// Random sequences of UART and 8259 register accesses against the hardware
// model, mixed with what the line does (bytes arriving, carrier and CTS
// changing, the far end falling behind) and with the interrupt flag and the
// waits that deliver interrupts. Each input runs twice, with the short way
// of a byte's interrupt accesses and without it: every value read, the
// chips' state after every step and what the lines were sent must agree.
// The UART at 0x3F8 has a line with a window into its output, as a socket
// line has, so the short way of a THR write is taken too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzRig.h"
#include "support/WindowLine.h"
#include "platform/Board.h"
#include "platform/Clock.h"
#include "platform/HardwareModel.h"
#include "platform/PcHardware.h"

namespace {

constexpr uint16_t kPorts[] = {0x20, 0x21, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

// What the handler installed on a vector does, chosen by the input: nothing
// at all, or a driver's routine that reads the causes, sends the bytes it
// was given one a transmitter-empty cause, and sends the EOI.
uint16_t gServicedBase = 0x3F8;
int gToSend = 0;
uint8_t gNextByte = 0;
void SilentHandler() {}
void ServingHandler() {
  for (int pass = 0; pass < 64; ++pass) {
    const uint8_t iir = PortIn(gServicedBase + 2);
    if (iir & 1) break;
    switch ((iir >> 1) & 3) {
      case 0: PortIn(gServicedBase + 6); break;
      case 1:
        if (gToSend > 0) {
          --gToSend;
          PortOut(gServicedBase, gNextByte);
          gNextByte = static_cast<uint8_t>(gNextByte * 5 + 1);
        }
        break;
      case 2: PortIn(gServicedBase); break;
      case 3: PortIn(gServicedBase + 5); break;
    }
  }
  PortOut(0x20, 0x20);
}

WindowLine gWindowLine(48);
std::string gWindowSent;  // what the far end of that line read
std::string* gTrace = nullptr;

// The chips as they are: every UART's registers and inner state, the 8259.
void NoteState() {
  const Board& board = TheBoard();
  for (const Uart8250& uart : board.uarts) {
    gTrace->append(reinterpret_cast<const char*>(&uart), UartState::kSize);
    gTrace->push_back(static_cast<char>(uart.thr));
    gTrace->append(reinterpret_cast<const char*>(&uart.divider), sizeof uart.divider);
  }
  gTrace->append(reinterpret_cast<const char*>(&board.pic), sizeof board.pic);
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
        gTrace->push_back(static_cast<char>(PortIn(kPorts[in.Next() % 6] + ((op >> 4) & 7))));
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
      case 12:
        SimLineHoldOutput(op & 0x10);
        if (op & 0x20) gWindowSent += gWindowLine.Take();
        break;
      case 13:
        gToSend += op >> 5;
        if (op & 0x10) IdleYield(); else Relax();
        break;
    }
    NoteState();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string traces[2];
  for (int way = 0; way < 2; ++way) {
    HardwareKeepAccesses(way == 0);
    gTrace = &traces[way];
    gServicedBase = 0x3F8;
    gToSend = 0;
    gNextByte = 0;
    gWindowLine.Take();
    gWindowSent.clear();
    Bytes in(data, size);
    fuzzrig::RunDoor([&in] {
      // What the machine's start shipped from the last run's UARTs is no
      // part of this one.
      SimLineReset();
      HardwareLineUp(0, &gWindowLine);
      Play(in);
      gWindowSent += gWindowLine.Take();
      gTrace->append(gWindowSent);
      gTrace->append(SimLineSent());
    });
  }
  HardwareKeepAccesses(true);
  if (traces[0] != traces[1]) {
    std::size_t at = 0;
    while (at < traces[0].size() && at < traces[1].size() && traces[0][at] == traces[1][at]) ++at;
    std::fprintf(stderr, "HardwareFuzz: the short way and the long way part at trace byte %zu of %zu/%zu\n", at,
                 traces[0].size(), traces[1].size());
    for (const std::string& trace : traces) {
      for (std::size_t i = at; i < trace.size() && i < at + 64; ++i) std::fprintf(stderr, " %02x", static_cast<uint8_t>(trace[i]));
      std::fprintf(stderr, "\n");
    }
    std::abort();
  }
  return 0;
}
