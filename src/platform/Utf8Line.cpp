#include "platform/Utf8Line.h"

#include <chrono>

#include "platform/ConsoleCodec.h"

namespace {

constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kHomeAndClear = "\x1b[H\x1b[2J";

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

}  // namespace

Utf8Line::Utf8Line(std::unique_ptr<Line> inner, int64_t (*now)())
    : inner_(std::move(inner)), now_(now ? now : SteadyMicros), quietUs_(QuietFor(12)) {}

void Utf8Line::ModemControl(uint8_t mcr) {
  Release();
  inner_->ModemControl(mcr);
}

void Utf8Line::Format(uint16_t divisor, uint8_t lcr) {
  if (divisor != 0) quietUs_ = QuietFor(divisor);
  inner_->Format(divisor, lcr);
}

void Utf8Line::Pass(uint8_t byte) {
  if (byte < 0x80) {
    inner_->Send(byte);
    return;
  }
  utf8_.clear();
  AppendCp437AsUtf8(byte, &utf8_);
  for (char c : utf8_) inner_->Send(static_cast<uint8_t>(c));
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
  if (!held_.empty()) {
    held_.push_back(static_cast<char>(byte));
    if (held_ == kClear) {
      held_.clear();
      for (char c : kHomeAndClear) inner_->Send(static_cast<uint8_t>(c));
      return;
    }
    if (kClear.starts_with(held_)) {
      heldSinceUs_ = now_();
      return;
    }
    // Not a clear screen after all: what was held goes on, and this byte
    // may start one of its own.
    held_.pop_back();
    Release();
  }
  if (byte == 0x1b) {
    held_.push_back(static_cast<char>(byte));
    heldSinceUs_ = now_();
    return;
  }
  Pass(byte);
}

void Utf8Line::Service(bool wantInput) {
  if (!held_.empty() && now_() - heldSinceUs_ >= quietUs_) Release();
  inner_->Service(wantInput);
}

bool Utf8Line::Decode(uint8_t in, uint8_t* byte) {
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
  uint8_t in;
  while (inner_->Receive(&in)) {
    if (Decode(in, byte)) return true;
  }
  return false;
}

int Utf8Line::Lend() {
  Release();
  return inner_->Lend();
}

void Utf8Line::Return() {
  needed_ = 0;
  inner_->Return();
}

void Utf8Line::Shutdown() {
  Release();
  inner_->Shutdown();
}
