#include "platform/hardware/Utf8Line.h"

#include <algorithm>
#include <chrono>

#include "platform/ConsoleCodec.h"

namespace {

// A clear screen on black; before the door's first colour, in the PC's
// normal light grey, so that a light terminal's dark text never lands on it.
constexpr std::string_view kBlackHomeAndClear = "\x1b[40m\x1b[H\x1b[2J";
constexpr std::string_view kGreyBlackHomeAndClear = "\x1b[0;37;40m\x1b[H\x1b[2J";
constexpr std::string_view kLineEnd = "\r\n";
// After the question: back to the start of the line, and the line erased.
constexpr std::string_view kRubOut = "\r\x1b[K";

int64_t SteadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Held bytes wait at least this long, and at least three character times
// of the line's speed, for the rest of a clear screen.
constexpr int64_t kLeastQuietUs = 20000;

int64_t QuietFor(uint16_t divisor) {
  // Ten bits a character at 115,200 / divisor bits a second.
  int64_t charUs = int64_t(divisor) * 10 * 1000000 / 115200;
  return 3 * charUs > kLeastQuietUs ? 3 * charUs : kLeastQuietUs;
}

void SendAll(Line* line, std::string_view bytes) {
  for (char c : bytes) line->Send(static_cast<uint8_t>(c));
}

}  // namespace

Utf8Line::Utf8Line(std::unique_ptr<Line> inner, bool detect, int64_t (*now)())
    : inner_(std::move(inner)),
      now_(now ? now : SteadyMicros),
      mode_(detect ? Mode::kUndecided : Mode::kTranslate),
      screen_(!detect),
      quietUs_(QuietFor(12)) {}

void Utf8Line::ModemControl(uint8_t mcr) {
  Release();
  inner_->ModemControl(mcr);
}

void Utf8Line::Format(uint16_t divisor, uint8_t lcr) {
  if (divisor != 0) quietUs_ = QuietFor(divisor);
  inner_->Format(divisor, lcr);
}

void Utf8Line::Pass(uint8_t byte) {
  if (byte < 0x80 || mode_ != Mode::kTranslate) {
    inner_->Send(byte);
    return;
  }
  std::string utf8;
  AppendCp437AsUtf8(byte, &utf8);
  SendAll(inner_.get(), utf8);
}

void Utf8Line::Pass(const std::string& bytes) {
  for (char c : bytes) Pass(static_cast<uint8_t>(c));
}

void Utf8Line::Release() {
  if (held_.empty()) return;
  std::string bytes;
  bytes.swap(held_);
  Pass(bytes);
}

void Utf8Line::Send(uint8_t byte) {
  switch (mode_) {
    case Mode::kUndecided:
      // The door's first byte: ask the terminal before anything goes out.
      SendAll(inner_.get(), kProbe);
      askedUs_ = now_();
      mode_ = Mode::kProbing;
      [[fallthrough]];
    case Mode::kProbing: waiting_.push_back(static_cast<char>(byte)); return;
    case Mode::kAsIs:
    case Mode::kTranslate: break;
  }
  if (screen_) {
    Keep(byte);
  } else {
    Pass(byte);
  }
}

void Utf8Line::Keep(uint8_t byte) {
  if (escapeGoesOn_) {
    escapeGoesOn_ = byte >= 0x20 && byte <= 0x3F;
    if (escapeGoesOn_ || (byte >= 0x40 && byte <= 0x7E)) {
      Pass(byte);
      return;
    }
  }
  if (!held_.empty()) {
    held_.push_back(static_cast<char>(byte));
    const bool intro = held_.size() == 2 && byte == '[';
    const bool inside =
        held_.size() > 2 && byte >= 0x20 && byte <= 0x3F && held_.size() < kLongestEscape;
    if (intro || inside) {
      heldSinceUs_ = now_();
      return;
    }
    if (held_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
      Escape();
      return;
    }
    // No sequence after all: what was held goes on as it came, and this
    // byte may start one of its own.
    held_.pop_back();
    Release();
  }
  if (byte == 0x1b) {
    held_.push_back(static_cast<char>(byte));
    heldSinceUs_ = now_();
    return;
  }
  Text(byte);
}

void Utf8Line::Text(uint8_t byte) {
  switch (byte) {
    case '\r': column_ = 0; break;
    case '\b':
      if (column_ > 0) --column_;
      break;
    case '\t':
      if (column_ < kColumns) column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
      break;
    default:
      if (byte < 0x20 || byte == 0x7F) break;  // a control: no column
      // Column 80 is full and the row goes on: the line end an 80-column
      // terminal's own wrap would give.
      if (column_ == kColumns) {
        SendAll(inner_.get(), kLineEnd);
        column_ = 0;
      }
      ++column_;
      break;
  }
  Pass(byte);
}

void Utf8Line::Escape() {
  std::string sequence;
  sequence.swap(held_);
  const char final = sequence.back();
  const std::string_view params(sequence.data() + 2, sequence.size() - 3);
  if (final == 'J' && params == "2") {
    SendAll(inner_.get(), doorColor_ ? kBlackHomeAndClear : kGreyBlackHomeAndClear);
    column_ = 0;
    return;
  }
  if (final == 'm') {
    doorColor_ = true;
    // A reset (0, or a parameter left empty) takes the background back to
    // the terminal's own: black goes after it.
    bool resets = params.empty();
    for (std::size_t at = 0; at <= params.size() && !resets;) {
      std::size_t end = params.find(';', at);
      if (end == std::string_view::npos) end = params.size();
      const std::string_view one = params.substr(at, end - at);
      resets = one.empty() || one.find_first_not_of('0') == std::string_view::npos || one == "49";
      at = end + 1;
    }
    if (resets) {
      sequence.insert(sequence.size() - 1, params.empty() ? "0;40" : ";40");
    }
  } else if (final == 'H' || final == 'f') {
    // A cursor position: its column is the row's filling from now on.
    int column = 0;
    for (std::size_t k = params.find(';') + 1; k != 0 && k < params.size() && column < kColumns;
         ++k) {
      if (params[k] < '0' || params[k] > '9') break;
      column = column * 10 + (params[k] - '0');
    }
    column_ = std::clamp(column - 1, 0, kColumns - 1);
  }
  SendAll(inner_.get(), sequence);
}

void Utf8Line::Listen(uint8_t in) {
  if (report_.empty() && in != 0x1b) {
    if (typed_.size() < kTypedLimit) typed_.push_back(static_cast<char>(in));
    return;
  }
  report_.push_back(static_cast<char>(in));
  reportUs_ = now_();
  const std::size_t n = report_.size();
  const std::size_t semicolon = report_.find(';');
  bool fits = n == 1 || (n == 2 && in == '[') || (n > 2 && in >= '0' && in <= '9');
  if (n > 3 && in == ';') fits = semicolon == n - 1;  // one, after a row
  if (in == 'R' && semicolon != std::string::npos && semicolon + 1 < n - 1) {
    int column = 0;
    for (std::size_t k = semicolon + 1; k < n - 1 && column < 10000; ++k)
      column = column * 10 + (report_[k] - '0');
    columns_[reports_++] = column;
    report_.clear();
    return;
  }
  if (!fits || n > 16) {
    // Not a report: the caller typed these.
    if (typed_.size() < kTypedLimit) typed_ += report_;
    report_.clear();
  }
}

void Utf8Line::ListenTimes() {
  const int64_t now = now_();
  if (!report_.empty() && (now - reportUs_ >= kReportGapUs || now - askedUs_ >= kLateAnswerUs)) {
    typed_ += report_;
    report_.clear();
  }
  if (askedUs_ != 0 && now - askedUs_ >= kLateAnswerUs) askedUs_ = 0;
}

void Utf8Line::Decide(bool utf8, bool answered) {
  mode_ = utf8 ? Mode::kTranslate : Mode::kAsIs;
  screen_ = answered;
  SendAll(inner_.get(), kRubOut);
  std::string door;
  door.swap(waiting_);
  for (char c : door) Send(static_cast<uint8_t>(c));
}

void Utf8Line::Service(bool wantInput) {
  if (mode_ == Mode::kProbing) {
    // The answer is read whether or not the door wants input now.
    inner_->Service(true);
    for (uint8_t in; reports_ < 2 && inner_->Receive(&in);) Listen(in);
    if (reports_ == 2) {
      Decide(columns_[1] - columns_[0] == 1, true);
    } else if (now_() - askedUs_ >= kProbeWaitUs) {
      Decide(false, false);
    }
  }
  if (Listening() || !report_.empty()) ListenTimes();
  if (!held_.empty() && now_() - heldSinceUs_ >= quietUs_) {
    // The rest of a sequence sent on unfinished is no text of the row.
    escapeGoesOn_ = screen_ && held_.size() >= 2;
    Release();
  }
  inner_->Service(wantInput);
}

bool Utf8Line::PollFd(struct pollfd* fd, bool wantInput, bool* soon) {
  if (typedPos_ < typed_.size() && wantInput) *soon = true;
  return inner_->PollFd(fd, wantInput || mode_ == Mode::kProbing, soon);
}

bool Utf8Line::Decode(uint8_t in, uint8_t* byte) {
  if (mode_ != Mode::kTranslate) {
    *byte = in;
    return true;
  }
  if (needed_ > 0 && (in & 0xC0) == 0x80) {
    partial_ = (partial_ << 6) | (in & 0x3F);
    if (--needed_ > 0) return false;
    // An overlong form or a surrogate is no character; what CP437 lacks
    // is dropped too, so that nothing stray reaches the menus.
    if (partial_ < lowest_ || (partial_ >= 0xD800 && partial_ < 0xE000)) return false;
    *byte = UnicodeToCp437(partial_);
    return *byte != 0;
  }
  // Anything but a continuation ends a character cut short (dropped).
  needed_ = 0;
  if (in < 0x80) {
    *byte = in;
    return true;
  }
  if (in >= 0xC2 && in < 0xE0) {
    needed_ = 1, partial_ = in & 0x1F, lowest_ = 0x80;
  } else if (in >= 0xE0 && in < 0xF0) {
    needed_ = 2, partial_ = in & 0x0F, lowest_ = 0x800;
  } else if (in >= 0xF0 && in < 0xF5) {
    needed_ = 3, partial_ = in & 0x07, lowest_ = 0x10000;
  }
  // A stray continuation byte, or a lead byte UTF-8 never uses: dropped.
  return false;
}

bool Utf8Line::Receive(uint8_t* byte) {
  if (mode_ == Mode::kProbing) return false;
  for (;;) {
    while (typedPos_ < typed_.size()) {
      const uint8_t in = static_cast<uint8_t>(typed_[typedPos_++]);
      if (typedPos_ == typed_.size()) {
        typed_.clear();
        typedPos_ = 0;
      }
      if (Decode(in, byte)) return true;
    }
    uint8_t in;
    if (!inner_->Receive(&in)) return false;
    if (Listening()) {
      Listen(in);  // a late answer is no key
    } else if (!report_.empty()) {
      typed_ += report_;  // a report cut short when the listening ended
      report_.clear();
      typed_.push_back(static_cast<char>(in));
    } else if (Decode(in, byte)) {
      return true;
    }
  }
}

int Utf8Line::Lend() {
  if (mode_ == Mode::kProbing) Decide(false, false);
  askedUs_ = 0;  // the program's bytes are its own
  Release();
  return inner_->Lend();
}

void Utf8Line::Return() {
  needed_ = 0;
  // The program's output left the cursor where it did; the door's next
  // row is counted from the start of a row.
  column_ = 0;
  escapeGoesOn_ = false;
  inner_->Return();
}

void Utf8Line::Shutdown() {
  if (mode_ == Mode::kProbing) Decide(false, false);
  Release();
  inner_->Shutdown();
}
