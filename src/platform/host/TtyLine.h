#pragma once
// A serial device or pty through termios. Speed and format follow the
// divisor latch and LCR, DTR and RTS follow MCR, and DCD/CTS/DSR/RI are
// read back as modem status. A pty has no modem lines: its carrier is up
// while the other side is open and drops when it hangs up.
#include <termios.h>
#include <memory>
#include <string>

#include "platform/hardware/Line.h"
#include "platform/host/LineBuffers.h"

class TtyLine final : public Line {
 public:
  // Opens a device path. Returns nullptr with the reason in *error.
  static std::unique_ptr<TtyLine> Open(const std::string& path, std::string* error);
  // Takes over a terminal descriptor the BBS left open (not closed at the end).
  static std::unique_ptr<TtyLine> Adopt(int fd, std::string* error);
  ~TtyLine() override;

  void ModemControl(uint8_t mcr) override;
  void Format(uint16_t divisor, uint8_t lcr) override;
  uint8_t StatusLines() override;
  bool Receive(uint8_t* byte) override;
  bool CanSend() override;
  void Send(uint8_t byte) override;
  void Service(bool wantInput) override;
  bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) override;
  int LookAgainMs() override;
  void Polled(short revents) override;
  int Lend() override;
  bool LentCarrier() override;
  void Return() override;
  void Shutdown() override;

  bool HasModemLines() const { return modemLines_; }

 private:
  TtyLine(int fd, bool owned);
  bool Setup(std::string* error);
  void SampleModemLines(bool now);
  void HangUp();

  LineBuffers io_;
  bool owned_;
  bool shut_ = false;
  bool modemLines_ = false;  // false for a pty
  bool hungUp_ = false;
  int savedFlags_ = -1;
  termios original_{};
  bool dtr_ = true;  // as the BBS left it until the door writes MCR
  bool controlApplied_ = false;
  uint8_t status_ = 0;
  int64_t nextSampleUs_ = 0;
  LineStall ctsStall_;  // output handed over while clear-to-send was low
};
