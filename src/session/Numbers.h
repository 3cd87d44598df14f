#pragma once
// The door's own number conversion: optional leading blanks, an optional
// sign, then decimal digits or "$" and hexadecimal digits, nothing else (no
// trailing blanks); the value must fit in 32 signed bits.
#include <cstdint>
#include <string_view>

bool ConvertNumber(std::string_view text, int32_t* value);
