#include "platform/ConsoleCodec.h"

#include <algorithm>
#include "base/Cp437.h"

namespace {

// PC colour numbers are blue-green-red; ANSI's are red-green-blue.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A CP437 terminal would act on its control bytes: they are drawn as a
// small square instead.
constexpr uint8_t kCp437Unprintable = 0xFE;

// The bytes of a sequence go in with one append: a screen of box drawing
// is thousands of them.
void AppendUtf8(char32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (u >> 6)),
                           static_cast<char>(0x80 | (u & 0x3F))};
    out->append(bytes, 2);
  } else {
    const char bytes[3] = {static_cast<char>(0xE0 | (u >> 12)),
                           static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (u & 0x3F))};
    out->append(bytes, 3);
  }
}

// The scan code of "ESC [ n ~".
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(kScanF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(kScanF1 + 5 + n - 17);
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return 0;
  }
}

// The scan code of a sequence ending in a letter ("ESC [ A", "ESC O P").
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<uint8_t>(kScanF1 + final - 'P');
    default: return 0;
  }
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t c) { return cp437::kUnicode[c]; }

void AppendCp437AsUtf8(uint8_t c, std::string* out) { AppendUtf8(cp437::kUnicode[c], out); }

uint8_t UnicodeToCp437(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
  for (int c = 0x80; c < 0x100; ++c)
    if (cp437::kUnicode[c] == u) return static_cast<uint8_t>(c);
  return 0;
}

bool KeyDecoder::Utf8Key(std::size_t* i, bool quiet) {
  uint8_t lead = static_cast<uint8_t>(pending_[*i]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) {  // a stray continuation byte
    ++*i;
    return true;
  }
  if (*i + length > pending_.size()) {
    if (!quiet) return false;
    *i = pending_.size();  // cut short: drop it
    return true;
  }
  char32_t u = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    uint8_t next = static_cast<uint8_t>(pending_[*i + k]);
    if ((next & 0xC0) != 0x80) {  // not UTF-8 after all: drop the lead byte
      ++*i;
      return true;
    }
    u = (u << 6) | (next & 0x3F);
  }
  uint8_t c = UnicodeToCp437(u);
  keys_.push_back(c != 0 ? static_cast<char>(c) : '?');
  *i += length;
  return true;
}

void KeyDecoder::Feed(std::string_view bytes, uint64_t nowMs) {
  pending_.append(bytes.substr(0, Room()));
  lastFeedMs_ = nowMs;
}

std::size_t KeyDecoder::Room() const {
  std::size_t used = pending_.size() + keys_.size() - taken_;
  return used >= kCapacity ? 0 : kCapacity - used;
}

void KeyDecoder::Extended(uint8_t scan) {
  keys_.push_back(0);
  keys_.push_back(static_cast<char>(scan));
}

void KeyDecoder::Decode(uint64_t nowMs) {
  std::size_t i = 0;
  const bool quiet = nowMs - lastFeedMs_ >= kEscWaitMs;
  while (i < pending_.size()) {
    uint8_t b = static_cast<uint8_t>(pending_[i]);
    if (!terminal_) {
      keys_.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (b == 127) {
      keys_.push_back(8);
      ++i;
      continue;
    }
    if (b >= 0x80 && utf8_) {
      if (!Utf8Key(&i, quiet)) break;
      continue;
    }
    if (b != 27) {
      keys_.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // An escape sequence: ESC, "[" or "O", parameters, a final byte.
    if (i + 1 >= pending_.size()) {
      if (!quiet) break;  // the rest of a sequence may still come
      keys_.push_back(27);
      ++i;
      continue;
    }
    char intro = pending_[i + 1];
    if (intro != '[' && intro != 'O') {
      keys_.push_back(27);  // Esc, then the next key on its own
      ++i;
      continue;
    }
    std::size_t j = i + 2;
    // The Linux console's F1..F5 are ESC "[[" A..E.
    if (intro == '[' && j < pending_.size() && pending_[j] == '[') {
      if (j + 1 >= pending_.size()) {
        if (!quiet) break;
        i = j + 1;  // cut short: drop it
        continue;
      }
      char letter = pending_[j + 1];
      if (letter >= 'A' && letter <= 'E') Extended(static_cast<uint8_t>(kScanF1 + letter - 'A'));
      i = j + 2;
      continue;
    }
    while (j < pending_.size() && pending_[j] >= 0x30 && pending_[j] <= 0x3F) ++j;
    if (j >= pending_.size()) {
      if (!quiet) break;
      i = j;  // a sequence cut short: drop it
      continue;
    }
    char final = pending_[j];
    std::string params = pending_.substr(i + 2, j - i - 2);
    uint8_t scan = 0;
    if (final == '~') {
      int n = 0;
      for (char c : params) {
        if (c == ';') break;
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
      }
      scan = TildeKey(n);
    } else {
      scan = LetterKey(final);
    }
    if (scan != 0) Extended(scan);
    i = j + 1;
  }
  pending_.erase(0, i);
}

bool KeyDecoder::KeyWaiting(uint64_t nowMs) {
  if (!pending_.empty()) Decode(nowMs);
  return taken_ < keys_.size();
}

uint8_t KeyDecoder::TakeKey() {
  if (taken_ >= keys_.size()) return 0;
  uint8_t key = static_cast<uint8_t>(keys_[taken_++]);
  // Taken keys are dropped once none is left, or once they are many.
  if (taken_ == keys_.size()) {
    keys_.clear();
    taken_ = 0;
  } else if (taken_ >= 64) {
    keys_.erase(0, taken_);
    taken_ = 0;
  }
  return key;
}

void TeletypeWriter::Glyph(uint8_t c, std::string* out) {
  if (!cp437_) {
    AppendUtf8(cp437::kUnicode[c], out);
  } else if (c < 32 || c == 127) {
    out->push_back(static_cast<char>(kCp437Unprintable));
  } else {
    out->push_back(static_cast<char>(c));
  }
  if (++column_ == kColumns) {
    out->append("\r\n");
    column_ = 0;
  }
}

void TeletypeWriter::Write(std::string_view text, std::string* out) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII is its own glyph in CP437 and in UTF-8 alike: a run
    // of it goes in whole, up to the end of the row.
    const std::size_t limit =
        std::min(text.size(), i + static_cast<std::size_t>(kColumns - column_));
    std::size_t run = i;
    while (run < limit && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    if (run > i) {
      out->append(text.data() + i, run - i);
      column_ += static_cast<int>(run - i);
      if (column_ == kColumns) {
        out->append("\r\n");
        column_ = 0;
      }
      i = run;
      continue;
    }
    uint8_t c = static_cast<uint8_t>(text[i++]);
    switch (c) {
      case 7: out->push_back('\a'); break;
      case 8:
        if (column_ > 0) {
          --column_;
          out->push_back('\b');
        }
        break;
      case 10: out->push_back('\n'); break;
      case 13:
        column_ = 0;
        out->push_back('\r');
        break;
      default: Glyph(c, out); break;
    }
  }
}

void TeletypeWriter::LineEnd(std::string* out) { Write("\r\n", out); }

void TeletypeWriter::Clear(std::string* out) {
  out->append("\x1b[H\x1b[2J");
  column_ = 0;
}

void TeletypeWriter::SetColor(uint8_t color, std::string* out) {
  int ansi = kPcToAnsi[color & 7];
  out->append("\x1b[");
  out->append(std::to_string((color & 8) ? 90 + ansi : 30 + ansi));
  out->push_back('m');
}

void TeletypeWriter::Normal(std::string* out) { out->append("\x1b[0m"); }
