#pragma once
// What the serial cable of a UART is plugged into. The chip model knows
// nothing of Linux; each kind of line (a tty, a socket, an inherited
// descriptor, the scripted line of the sim) is a small class behind this
// interface and keeps its OS glue to itself.
#include <cstdint>
#include <memory>
#include <string>
#include "platform/MachineConfig.h"
#include "platform/hardware/UartRegisters.h"

struct pollfd;
class ProgramGroup;

// Where the UART's transmitter puts a byte the line takes as it is, without
// a call: a line that queues its output in a buffer of its own may show the
// chip the free part of it. While next is below end and plain[byte] is set,
// the byte is stored at next and next moves on; any other byte, and every
// byte once the window is shut (next == end), goes through SendIfRoom. The
// line keeps the window in step with its buffer: what it allows is exactly
// what SendIfRoom would take now, so the bytes sent are the same either way.
struct SendWindow {
  uint8_t* next = nullptr;
  uint8_t* end = nullptr;
  const uint8_t* plain = nullptr;  // 256 entries; read only while next < end

  bool Takes(uint8_t byte) const { return next < end && plain[byte]; }
  // A byte Takes said yes to.
  void Put(uint8_t byte) { *next++ = byte; }
};

class Line {
 public:
  virtual ~Line() = default;

  // The window into this line's output; shut unless the line opens it.
  SendWindow& Window() { return window_; }

  // Every value written to the UART's modem control register. DTR is bit 0,
  // RTS bit 1; with loopback (bit 4) set the chip drives neither output.
  virtual void ModemControl(uint8_t mcr) = 0;

  // The divisor latch or the line control register changed.
  virtual void Format(uint16_t divisor, uint8_t lcr) {
    (void)divisor;
    (void)lcr;
  }

  // DCD, RI, DSR and CTS as they are now (UART_MSR_DCD | ...).
  virtual uint8_t StatusLines() = 0;

  // Hands over the next received byte if one has come in; never blocks.
  virtual bool Receive(uint8_t* byte) = 0;

  // Whether the line takes another byte now; a line that is behind holds
  // the UART's transmitter until it has caught up.
  virtual bool CanSend() = 0;
  virtual void Send(uint8_t byte) = 0;
  // Both in one call, for the UART's transmitter: sends the byte when the
  // line takes it now; false: it is behind and the byte stays with the UART.
  virtual bool SendIfRoom(uint8_t byte) {
    if (!CanSend()) return false;
    Send(byte);
    return true;
  }

  // One service pass: write out what the UART shifted out since the last
  // pass (in one call) and, when the UART would take a byte, read in what
  // has arrived.
  virtual void Service(bool wantInput) { (void)wantInput; }

  // Fills *fd with what the host should wait on for this line; returns
  // false when there is nothing to wait for. *soon is set when the line has
  // work already (bytes taken in but not yet handed over).
  virtual bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) {
    (void)fd;
    (void)wantInput;
    (void)soon;
    return false;
  }

  // How long the host may wait without looking at this line again when its
  // descriptor tells nothing (milliseconds), for modem lines no descriptor
  // event reports; -1: until the descriptor tells something.
  virtual int LookAgainMs() { return -1; }

  // What the host's wait found on the descriptor PollFd gave: a line told
  // its descriptor is readable reads at its next service pass.
  virtual void Polled(short revents) { (void)revents; }

  // Lending the line to a program run from the door: everything queued is
  // written first; returns the descriptor, or -1 when there is none.
  virtual int Lend() { return -1; }
  // Called once the program started on the lent descriptor (nullptr when
  // it could not be started). A line that speaks a protocol the program
  // does not relays for it, ending it with the call, and reaps it: returns
  // true once the program has ended. false: the caller waits for it.
  virtual bool RelayFor(ProgramGroup* program) {
    (void)program;
    return false;
  }
  // While lent: whether the call is still there (the other end of a pty or
  // a socket still open, DCD up on a modem). It reads nothing.
  virtual bool LentCarrier() { return true; }
  virtual void Return() {}

  // Writes what is still queued and puts the device back in order.
  virtual void Shutdown() {}

 protected:
  SendWindow window_;
};

// A UART with nothing plugged in: no modem lines, and what it sends goes
// nowhere.
class UnpluggedLine : public Line {
 public:
  void ModemControl(uint8_t) override {}
  uint8_t StatusLines() override { return 0; }
  bool Receive(uint8_t*) override { return false; }
  bool CanSend() override { return true; }
  void Send(uint8_t) override {}
};

// Builds the line for the UART at index 0..3 (bases 0x3F8, 0x2F8, 0x3E8,
// 0x2E8) from the machine's com settings. Host and sim each implement it.
// Returns nullptr with the reason in *error when the settings cannot go
// together; the host's lines themselves are set up at their first use.
std::unique_ptr<Line> MakeLine(int uartIndex, const MachineConfig& config, std::string* error);
