#pragma once
// The colour table and its ANSI escapes.
#include <cstdint>
#include "session/BoundedText.h"

using ColorIndex = uint8_t;

extern BoundedText<17> LastColor;

BoundedText<20> AnsiColor(ColorIndex index);
void SetLocalColor(ColorIndex index);
