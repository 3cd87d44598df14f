#pragma once
// A line that queues what the UART sends in a small buffer of its own and
// shows the UART a window into it, as the socket lines do: a byte fits while
// two would, and 255 goes out doubled through the call, as on telnet. For
// the tests of the driver and the hardware fuzz target; it has no modem of
// its own (DCD, DSR and CTS up) and never receives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hardware/Line.h"

class WindowLine final : public Line {
 public:
  explicit WindowLine(std::size_t room) : buffer_(room) {
    for (int b = 0; b < 256; ++b) plain_[b] = b != 0xFF;
    window_.next = buffer_.data();
    window_.plain = plain_;
    Open();
  }
  void ModemControl(uint8_t) override {}
  uint8_t StatusLines() override { return UART_MSR_DCD | UART_MSR_DSR | UART_MSR_CTS; }
  bool Receive(uint8_t*) override { return false; }
  bool CanSend() override { return Queued() + 2 <= buffer_.size(); }
  void Send(uint8_t byte) override {
    Put(byte);
    if (byte == 0xFF) Put(byte);
  }

  // What the line holds, taken: the other end read it all.
  std::string Take() {
    std::string sent(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(Queued()));
    window_.next = buffer_.data();
    Open();
    return sent;
  }

 private:
  std::size_t Queued() const { return static_cast<std::size_t>(window_.next - buffer_.data()); }
  void Put(uint8_t byte) {
    *window_.next++ = byte;
    Open();
  }
  void Open() { window_.end = std::max(window_.next, buffer_.data() + buffer_.size() - 1); }
  std::vector<uint8_t> buffer_;
  uint8_t plain_[256];
};
