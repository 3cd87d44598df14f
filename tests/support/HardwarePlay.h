#pragma once
// Random sequences of UART and 8259 register accesses against the hardware
// model, mixed with what the line does (bytes arriving, carrier and CTS
// changing, the far end falling behind) and with the interrupt flag and the
// waits that deliver interrupts. A sequence runs twice, with the short way
// of a byte's interrupt accesses and without it (HardwareKeepAccesses):
// every value read, the chips' state after every step and what the lines
// were sent must agree. The UART at 0x3F8 has a line with a window into its
// output, as a socket line has, so the short way of a THR write is taken
// too. The hardware fuzz target explores with it; a unit test replays the
// target's seeds with it.
//
// An input is a list of steps, each an operation byte and its operands:
//   op % 14 = 0..2   read port P + ((op >> 4) & 7); operand: P's index % 6
//                    in {0x20, 0x21, 0x3F8, 0x2F8, 0x3E8, 0x2E8}
//   op % 14 = 3..5   write; operands: R (port index R % 6, register
//                    (R >> 4) & 7), the value
//   op % 14 = 6, 7   interrupts off, on
//   op % 14 = 8      vector 11 + (op >> 4) % 2 gets a silent handler (op bit
//                    7) or a driver-like one serving UART (op >> 4) % 4,
//                    with interrupts enabled inside it when op bit 6 is set
//   op % 14 = 9      bytes arrive; operands: N - 1, N bytes
//   op % 14 = 10, 11 carrier, CTS: op bit 4
//   op % 14 = 12     the line's far end holds its output (op bit 4); op bit
//                    5: the window line's far end reads what it holds
//   op % 14 = 13     the handler may send op >> 5 more bytes; a wait: an
//                    input poll pass (op bit 4) or a short one
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/MachineConfig.h"
#include "platform/hardware/Board.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/hardware/PcHardware.h"
#include "platform/sim/Sim.h"
#include "platform/sim/SimMachine.h"
#include "support/WindowLine.h"

namespace hardwareplay {

inline constexpr uint16_t kPorts[] = {0x20, 0x21, 0x3F8, 0x2F8, 0x3E8, 0x2E8};

// What the handler installed on a vector does, chosen by the input: nothing
// at all, or a driver's routine that reads the causes, sends the bytes it
// was given one a transmitter-empty cause, and sends the EOI.
inline uint16_t gServicedBase = 0x3F8;
inline int gToSend = 0;
inline uint8_t gNextByte = 0;
inline void SilentHandler() {}
inline void Serve() {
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
inline void ServingHandler() { Serve(); }
// The same with interrupts enabled at once, as the door's routine does, so
// that another interrupt may nest inside it.
inline void NestingHandler() {
  EnableInterrupts();
  Serve();
}

inline WindowLine gWindowLine(48);
inline std::string gWindowSent;  // what the far end of that line read
inline std::string* gTrace = nullptr;

// The chips as they are: every UART's registers and inner state, the 8259.
inline void NoteState() {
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
  Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

inline void Play(Bytes& in) {
  while (in.More()) {
    const uint8_t op = in.Next();
    const uint16_t base = kPorts[2 + (op >> 4) % 4];
    switch (op % 14) {
      case 0:
      case 1:
      case 2:
        gTrace->push_back(static_cast<char>(PortIn(kPorts[in.Next() % 6] + ((op >> 4) & 7))));
        break;
      case 3:
      case 4:
      case 5: {
        const uint8_t reg = in.Next();
        PortOut(kPorts[reg % 6] + ((reg >> 4) & 7), in.Next());
        break;
      }
      case 6: DisableInterrupts(); break;
      case 7: EnableInterrupts(); break;
      case 8:
        gServicedBase = base;
        SetVector(8 + 3 + (op >> 4) % 2, (op & 0x80)   ? SilentHandler
                                         : (op & 0x40) ? NestingHandler
                                                       : ServingHandler);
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
        if (op & 0x10)
          IdleYield();
        else
          Relax();
        break;
    }
    NoteState();
  }
}

// One run of the input on a fresh sim machine, the short way on or off:
// everything read, the chips after every step, then what the lines sent.
inline std::string Trace(const uint8_t* data, std::size_t size, bool keepAccesses) {
  std::string trace;
  gTrace = &trace;
  gServicedBase = 0x3F8;
  gToSend = 0;
  gNextByte = 0;
  SimConfigure(SimSetup{});
  std::string error;
  if (!HardwareInit(MachineConfig{}, &error)) return "the machine did not start: " + error;
  SimHardwareUp = true;
  HardwareKeepAccesses(keepAccesses);
  // What the machine's start shipped from the last run's UARTs is no part
  // of this one.
  SimLineReset();
  gWindowLine.Take();
  gWindowSent.clear();
  HardwareLineUp(0, &gWindowLine);
  Bytes in(data, size);
  Play(in);
  gWindowSent += gWindowLine.Take();
  trace.append(gWindowSent);
  trace.append(SimLineSent());
  HardwareKeepAccesses(true);
  gTrace = nullptr;
  return trace;
}

// Where the two ways part, or empty when they agree: the trace byte and the
// next bytes of each.
inline std::string Differences(const uint8_t* data, std::size_t size) {
  const std::string traces[2] = {Trace(data, size, true), Trace(data, size, false)};
  if (traces[0] == traces[1]) return {};
  std::size_t at = 0;
  while (at < traces[0].size() && at < traces[1].size() && traces[0][at] == traces[1][at]) ++at;
  std::string told = "the short way and the long way part at trace byte " + std::to_string(at) +
                     " of " + std::to_string(traces[0].size()) + "/" +
                     std::to_string(traces[1].size()) + ":";
  static const char kHex[] = "0123456789abcdef";
  for (const std::string& trace : traces) {
    told += "\n ";
    for (std::size_t i = at; i < trace.size() && i < at + 64; ++i) {
      const auto byte = static_cast<uint8_t>(trace[i]);
      told += ' ';
      told += kHex[byte >> 4];
      told += kHex[byte & 15];
    }
  }
  return told;
}

}  // namespace hardwareplay
