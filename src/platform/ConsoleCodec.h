#pragma once
// The PC console's behaviour on a Linux terminal, kept apart from the
// terminal itself so that it can be tested alone: the keyboard's escape
// sequences turned into PC keys, and the BIOS teletype output turned into
// terminal bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// PC scan codes of the extended keys.
enum PcScanCode : uint8_t {
  kScanF1 = 59,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPgUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPgDn = 81,
  kScanIns = 82,
  kScanDel = 83,
  kScanF11 = 133,
  kScanF12 = 134,
};

// Bytes from stdin in, PC keys out: an extended key is 0 then its scan code.
// From a terminal, Backspace (127) is 8 and the escape sequences of the
// arrow, function and editing keys are extended keys (modifiers ignored,
// unknown sequences dropped); an ESC with nothing after it for kEscWaitMs
// is the Esc key; on a UTF-8 terminal a typed character is its CP437 byte
// ('?' when CP437 has none). Bytes that do not come from a terminal are keys
// as they are.
class KeyDecoder {
 public:
  static constexpr uint64_t kEscWaitMs = 50;
  static constexpr std::size_t kCapacity = 4096;

  explicit KeyDecoder(bool terminal, bool utf8 = true) : terminal_(terminal), utf8_(utf8) {}
  void Feed(std::string_view bytes, uint64_t nowMs);
  // Room for more input bytes (the caller stops reading when there is none).
  std::size_t Room() const;
  bool KeyWaiting(uint64_t nowMs);
  uint8_t TakeKey();  // only after KeyWaiting said yes

 private:
  void Decode(uint64_t nowMs);
  void Extended(uint8_t scan);
  // Takes the UTF-8 character at pending_[i]; false when it is not complete yet.
  bool Utf8Key(std::size_t* i, bool quiet);
  bool terminal_;
  bool utf8_;
  std::string pending_;
  uint64_t lastFeedMs_ = 0;
  std::string keys_;  // decoded keys; the first taken_ are gone
  std::size_t taken_ = 0;
};

// The BIOS teletype as the sysop's terminal shows it: bytes 7, 8, 10 and 13
// act (BS moves back without erasing, LF goes down without a CR, as on the
// PC); every other byte is drawn as its CP437 character, in UTF-8 unless the
// terminal is a CP437 one, so that no byte of the door's data can act on the
// terminal; writing the 80th column moves to the next line at once.
class TeletypeWriter {
 public:
  static constexpr int kColumns = 80;
  explicit TeletypeWriter(bool cp437) : cp437_(cp437) {}

  void Write(std::string_view cp437, std::string* out);
  void LineEnd(std::string* out);
  void Clear(std::string* out);
  void SetColor(uint8_t color, std::string* out);  // foreground 0..15
  void Normal(std::string* out);
  int Column() const { return column_; }

 private:
  void Glyph(uint8_t c, std::string* out);
  bool cp437_;
  int column_ = 0;
};

// The Unicode character of a CP437 byte, and the CP437 byte of a character
// (0 when there is none).
char32_t Cp437ToUnicode(uint8_t c);
uint8_t UnicodeToCp437(char32_t u);
// Appends the UTF-8 form of a CP437 byte's character.
void AppendCp437AsUtf8(uint8_t c, std::string* out);
