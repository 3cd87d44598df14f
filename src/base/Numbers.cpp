#include "base/Numbers.h"

namespace {

int DigitValue(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9')
    digit = c - '0';
  else if (c >= 'A' && c <= 'F')
    digit = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    digit = c - 'a' + 10;
  return digit < base ? digit : -1;
}

// Where the digits of a number start: after leading blanks and an optional sign.
std::size_t SkipBlanksAndSign(std::string_view text, bool* negative) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}

// The digits as a magnitude of at most limit; false when there are none,
// when one is not a digit of the base, or when the magnitude passes limit.
bool Magnitude(std::string_view digits, int base, uint64_t limit, uint64_t* magnitude) {
  *magnitude = 0;
  if (digits.empty()) return false;
  for (char c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return false;
    const uint64_t d = static_cast<uint64_t>(digit);
    if (*magnitude > (limit - d) / static_cast<uint64_t>(base)) return false;
    *magnitude = *magnitude * static_cast<uint64_t>(base) + d;
  }
  return true;
}

}  // namespace

// On failure *value is 0, the value every caller falls back to.
bool ConvertNumber(std::string_view text, int32_t* value) {
  *value = 0;
  bool negative = false;
  std::size_t i = SkipBlanksAndSign(text, &negative);
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // The magnitude may reach 2^31 only for a negative number.
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  uint64_t magnitude = 0;
  if (!Magnitude(text.substr(i), base, limit, &magnitude)) return false;
  *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
  return true;
}

bool ConvertDecimal64(std::string_view text, int64_t* value) {
  bool negative = false;
  std::size_t i = SkipBlanksAndSign(text, &negative);
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  if (!Magnitude(text.substr(i), 10, limit, &magnitude)) return false;
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool ConvertDecimalSaturated(std::string_view text, int64_t* value) {
  bool negative = false;
  const std::size_t i = SkipBlanksAndSign(text, &negative);
  if (i == text.size()) return false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (char c : text.substr(i)) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
  }
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

BoundedText<20> DecimalText(int64_t value) {
  char digits[20];
  int count = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  BoundedText<20> text;
  if (value < 0) text += '-';
  while (count > 0) text += digits[--count];
  return text;
}

int32_t WholeKilobytes(int32_t bytes, int32_t unit) {
  if (bytes <= 0) return 0;
  return bytes <= unit ? 1 : bytes / unit;
}
