#pragma once
// The colour table and its ANSI escapes.
#include <cstdint>
#include "base/BoundedText.h"

using ColorIndex = uint8_t;

// The PC text colours by name.
namespace Pc {
constexpr ColorIndex Blue = 1;
constexpr ColorIndex Green = 2;
constexpr ColorIndex Cyan = 3;
constexpr ColorIndex Red = 4;
constexpr ColorIndex Magenta = 5;
constexpr ColorIndex Brown = 6;
constexpr ColorIndex LightGrey = 7;
constexpr ColorIndex DarkGrey = 8;
constexpr ColorIndex LightBlue = 9;
constexpr ColorIndex LightGreen = 10;
constexpr ColorIndex LightCyan = 11;
constexpr ColorIndex LightRed = 12;
constexpr ColorIndex LightMagenta = 13;
constexpr ColorIndex Yellow = 14;
constexpr ColorIndex White = 15;
}  // namespace Pc

extern BoundedText<17> LastColor;

BoundedText<20> AnsiColor(ColorIndex index);
void SetLocalColor(ColorIndex index);
