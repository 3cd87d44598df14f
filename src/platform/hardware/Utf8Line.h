#pragma once
// A caller line whose terminal speaks UTF-8 (`utf8` in Machine.cfg), or
// may (`auto`). It sits between the UART and the line the UART is plugged
// into, so the chip's timing and the door's rings are those of any other
// line: each byte above 127 the UART shifts out goes on as its CP437
// character in UTF-8, and a UTF-8 character the caller types comes in as its
// CP437 byte, or not at all when CP437 has none. A program the line is lent
// to reads and writes the line below, untouched.
//
// The door's screens were made for an 80-column PC screen in white on
// black, and the terminal on such a line is a VT-style emulator of any size
// and colours. So the line also makes the screen the door's: a clear screen
// (ESC "[2J") is preceded by a cursor home (ESC "[H"); where the door's
// output fills column 80 and goes on without a line end, a line end (CR LF)
// goes out there, as the terminal's own wrap would give on 80 columns, so
// that a wider window shows the same rows; and the background is black:
// set with each clear and added to each colour escape that resets it.
//
// An `auto` line finds out before the door's first byte goes out: it asks
// the terminal for the cursor position, sends one UTF-8 character, asks
// again, and rubs the character out. A terminal that moved one column is a
// UTF-8 one; any other answer means CP437, from a VT-style emulator still:
// bytes go on as they are, with the clear, wrap and background above. A
// terminal that does not answer within kProbeWaitUs gets every byte as it
// is. While it waits the UART's transmitter is held, and what the caller
// types is kept for the door.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hardware/Line.h"

class Utf8Line final : public Line {
 public:
  static constexpr int64_t kProbeWaitUs = 1000000;
  // Cursor reports that come in this long after the question are still
  // taken for the answer, not keys.
  static constexpr int64_t kLateAnswerUs = 10000000;
  // A report begun but not finished for this long was typed by the caller.
  static constexpr int64_t kReportGapUs = 200000;
  // What the caller types while the answer is awaited is kept up to this.
  static constexpr std::size_t kTypedLimit = 4096;
  // The question, from the start of the line: a report, the character
  // (e acute, two UTF-8 bytes), a report.
  static constexpr std::string_view kProbe = "\r\x1b[6n\xC3\xA9\x1b[6n";

  // detect: an `auto` line. now gives monotonic microseconds; the default
  // is the steady clock.
  explicit Utf8Line(std::unique_ptr<Line> inner, bool detect = false, int64_t (*now)() = nullptr);

  // The screen width the door's rows are made for.
  static constexpr int kColumns = 80;
  // An escape sequence held to be looked at has at most this many bytes.
  static constexpr std::size_t kLongestEscape = 24;

  // True while translating (always for `utf8`, once found for `auto`).
  bool Translating() const { return mode_ == Mode::kTranslate; }
  // True while the screen is kept as the door's (clear, wrap, background).
  bool KeepingScreen() const { return screen_; }

  void ModemControl(uint8_t mcr) override;
  void Format(uint16_t divisor, uint8_t lcr) override;
  uint8_t StatusLines() override { return inner_->StatusLines(); }
  bool Receive(uint8_t* byte) override;
  bool CanSend() override { return mode_ != Mode::kProbing && inner_->CanSend(); }
  void Send(uint8_t byte) override;
  void Service(bool wantInput) override;
  bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) override;
  void Polled(short revents) override { inner_->Polled(revents); }
  int Lend() override;
  bool RelayFor(ProgramGroup* program) override { return inner_->RelayFor(program); }
  bool LentCarrier() override { return inner_->LentCarrier(); }
  void Return() override;
  void Shutdown() override;

 private:
  enum class Mode { kUndecided, kProbing, kTranslate, kAsIs };

  // Sends bytes on, each above 127 as UTF-8.
  void Pass(const std::string& bytes);
  void Pass(uint8_t byte);
  // Sends on what was held back as a possible start of an escape sequence.
  void Release();
  // A byte of the door's while the screen is kept, and the rows it makes.
  void Keep(uint8_t byte);
  void Text(uint8_t byte);
  // A whole escape sequence of the door's, ESC "[" parameters final.
  void Escape();
  // Takes one byte from the caller; true with *byte when a key is complete.
  bool Decode(uint8_t in, uint8_t* byte);
  // Reads what the caller sent while the answer may still come: cursor
  // reports are taken, everything else is kept in typed_.
  void Listen(uint8_t in);
  // Whether a cursor report may still come in rather than keys.
  bool Listening() const { return askedUs_ != 0 && reports_ < 2; }
  // Ends a report cut short, or the listening, when their time is up.
  void ListenTimes();
  // The answer is in, or the wait is over: translate or not, keep the
  // screen or not, and send what the door gave meanwhile.
  void Decide(bool utf8, bool answered);

  std::unique_ptr<Line> inner_;
  int64_t (*now_)();
  Mode mode_;
  bool screen_;                // the screen is kept as the door's
  int column_ = 0;             // columns the door's output has filled in its row
  bool doorColor_ = false;     // the door has set a colour of its own
  std::string held_;           // the start of an escape sequence not yet sent on
  bool escapeGoesOn_ = false;  // what follows ends a sequence sent on unfinished
  int64_t heldSinceUs_ = 0;
  int64_t quietUs_;       // held bytes go on after this long without another
  char32_t partial_ = 0;  // the UTF-8 character being typed
  int needed_ = 0;        // its continuation bytes still to come
  char32_t lowest_ = 0;   // the least character its length may encode

  // The question of an `auto` line.
  int64_t askedUs_ = 0;
  std::string waiting_;  // what the door sent while the answer was awaited
  std::string typed_;    // what the caller typed meanwhile, for the door
  std::size_t typedPos_ = 0;
  std::string report_;    // a cursor report coming in: ESC "[" row ";" column "R"
  int64_t reportUs_ = 0;  // when its last byte came
  int columns_[2] = {0, 0};
  int reports_ = 0;
};
