#pragma once
// The door's own number conversion: optional leading blanks, an optional
// sign, then decimal digits or "$" and hexadecimal digits, nothing else (no
// trailing blanks); the value must fit in 32 signed bits.
#include <cstdint>
#include <string_view>
#include "base/BoundedText.h"

bool ConvertNumber(std::string_view text, int32_t* value);

// A whole text that is a decimal number in 64 signed bits: optional leading
// blanks, an optional sign, decimal digits and nothing else.
bool ConvertDecimal64(std::string_view text, int64_t* value);

// A whole text that is a decimal number of any length (optional leading
// blanks, an optional sign, decimal digits and nothing else), held at the
// 64-bit limit it passes.
bool ConvertDecimalSaturated(std::string_view text, int64_t* value);

// Whole kilobytes of `unit` bytes in a byte count, rounded down, where any
// count from 1 to `unit` bytes is 1 (a small file never counts as nothing);
// 0 for a count of 0 or less.
int32_t WholeKilobytes(int32_t bytes, int32_t unit);

// A number as the door writes it: decimal, no leading zeros or blanks, a
// leading "-" when negative.
BoundedText<20> DecimalText(int64_t value);
