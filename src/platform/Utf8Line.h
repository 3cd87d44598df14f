#pragma once
// A caller line whose terminal speaks UTF-8 (`utf8` in Machine.cfg). It
// sits between the UART and the line the UART is plugged into, so the
// chip's timing and the door's rings are those of any other line: each
// byte above 127 the UART shifts out goes on as its CP437 character in
// UTF-8, a clear screen (ESC "[2J") is preceded by a cursor home (ESC
// "[H"), and a UTF-8 character the caller types comes in as its CP437 byte,
// or not at all when CP437 has none. A program the line is lent to reads
// and writes the line below, untouched.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Line.h"

class Utf8Line : public Line {
 public:
  // now gives monotonic microseconds; the default is the steady clock.
  explicit Utf8Line(std::unique_ptr<Line> inner, int64_t (*now)() = nullptr);

  void ModemControl(uint8_t mcr) override;
  void Format(uint16_t divisor, uint8_t lcr) override;
  uint8_t StatusLines() override { return inner_->StatusLines(); }
  bool Receive(uint8_t* byte) override;
  bool CanSend() override { return inner_->CanSend(); }
  void Send(uint8_t byte) override;
  void Service(bool wantInput) override;
  bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) override {
    return inner_->PollFd(fd, wantInput, soon);
  }
  void Polled(short revents) override { inner_->Polled(revents); }
  int Lend() override;
  bool RelayFor(int child) override { return inner_->RelayFor(child); }
  void Return() override;
  void Shutdown() override;

 private:
  // Sends bytes on, each above 127 as UTF-8.
  void Pass(const std::string& bytes);
  void Pass(uint8_t byte);
  // Sends on what was held back as a possible start of ESC "[2J".
  void Release();
  // Takes one byte from the caller; true with *byte when a key is complete.
  bool Decode(uint8_t in, uint8_t* byte);

  std::unique_ptr<Line> inner_;
  int64_t (*now_)();
  std::string held_;       // a prefix of ESC "[2J" not yet sent on
  int64_t heldSinceUs_ = 0;
  int64_t quietUs_;        // held bytes go on after this long without another
  char32_t partial_ = 0;   // the UTF-8 character being typed
  int needed_ = 0;         // its continuation bytes still to come
  char32_t lowest_ = 0;    // the least character its length may encode
  std::string utf8_;       // scratch for one character's UTF-8 form
};
