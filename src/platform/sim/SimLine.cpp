// The scripted caller line of the sim machine. One line is plugged into
// every UART: bytes the script delivers go to a UART that has DTR up,
// everything any UART sends is captured, and the modem status inputs are
// whatever the script set.
#include <deque>

#include "platform/hardware/Board.h"
#include "platform/hardware/Line.h"
#include "platform/hardware/LineStall.h"
#include "platform/hardware/Uart8250.h"
#include "platform/sim/Sim.h"

namespace {

struct SimLineState {
  std::deque<uint8_t> waiting;
  std::string sent;
  std::vector<uint8_t> mcrHistory;
  uint8_t status = UART_MSR_DCD | UART_MSR_CTS | UART_MSR_DSR;
  bool held = false;
};

SimLineState& State() {
  static SimLineState state;
  return state;
}

void SetStatus(uint8_t bit, bool on) {
  if (on) {
    State().status |= bit;
  } else {
    State().status &= ~bit;
  }
}

// One UART's end of the scripted line.
class SimLineEnd final : public Line {
 public:
  void ModemControl(uint8_t mcr) override {
    State().mcrHistory.push_back(mcr);
    dtr_ = (mcr & UART_MCR_DTR) && !(mcr & UART_MCR_LOOP);
  }
  // A line given up on (it took nothing for three minutes while the UART
  // had bytes for it, or held clear-to-send low against them) shows no
  // carrier, as the host lines do.
  uint8_t StatusLines() override {
    const uint8_t status = State().status;
    if (status & UART_MSR_CTS) cts_.Moving();
    return GivenUp() ? status & ~UART_MSR_DCD : status;
  }
  bool Receive(uint8_t* byte) override {
    SimLineState& state = State();
    if (!dtr_ || state.waiting.empty()) return false;
    *byte = state.waiting.front();
    state.waiting.pop_front();
    return true;
  }
  // What goes to a line given up on goes nowhere, as with a modem on hook.
  bool CanSend() override {
    if (GivenUp()) return true;
    if (!State().held) {
      output_.Moving();
      return true;
    }
    output_.Waiting(static_cast<int64_t>(SimNowUs()));
    return false;
  }
  void Send(uint8_t byte) override {
    if (GivenUp()) return;
    if (!(State().status & UART_MSR_CTS)) cts_.Waiting(static_cast<int64_t>(SimNowUs()));
    State().sent.push_back(static_cast<char>(byte));
  }

 private:
  bool GivenUp() {
    const auto now = static_cast<int64_t>(SimNowUs());
    const bool output = output_.GivenUp(now);
    return cts_.GivenUp(now) || output;
  }

  bool dtr_ = false;
  LineStall output_;
  LineStall cts_;
};

}  // namespace

std::unique_ptr<Line> MakeLine(int, const MachineConfig&, std::string*) {
  return std::make_unique<SimLineEnd>();
}

void SimLineDeliver(const std::string& bytes) {
  for (char c : bytes) State().waiting.push_back(static_cast<uint8_t>(c));
}

void SimLineSetCarrier(bool up) { SetStatus(UART_MSR_DCD, up); }
void SimLineSetCts(bool up) { SetStatus(UART_MSR_CTS, up); }
void SimLineSetDsr(bool up) { SetStatus(UART_MSR_DSR, up); }
void SimLineSetRing(bool on) { SetStatus(UART_MSR_RI, on); }
void SimLineHoldOutput(bool held) { State().held = held; }
std::size_t SimLineWaiting() { return State().waiting.size(); }
// A byte in a transmitter is on its way and counts as sent: the capture
// read at the end of a run must not miss the last byte the door queued.
const std::string& SimLineSent() {
  for (Uart8250& uart : TheBoard().uarts) UartFinishShifting(&uart);
  return State().sent;
}
const std::vector<uint8_t>& SimLineMcrHistory() { return State().mcrHistory; }
void SimLineReset() { State() = SimLineState{}; }
