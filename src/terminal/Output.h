#pragma once
// Output to the caller: the string path (DTE or block output) and the paced
// path on clear-to-send. Nothing goes to a serial port when PortNumber is 0.
#include <cstdint>
#include <string_view>
#include "base/BoundedText.h"

// A whole caller line of blanks: the caller's terminal wraps after it.
constexpr std::string_view kBlankLine =
    "                                                                                ";

void SendColorToCaller(std::string_view escape);
void SendToCaller(std::string_view text);  // a door screen text: "|" and "~" are markup
void SendDataToCaller(
    std::string_view text);  // a data text (a name, a file-list line): sent literally
void SendCharToCaller(uint8_t byte);
void ClearCallerScreen();
void DrainOutput();
Text255 PadRight(std::string_view text, std::size_t width);
Text255 TrimRight(std::string_view text);
// The next text sent begins a line: on a held-up line its first byte gives
// the modem the line-end pause again.
void MarkLineStart();
void CtsWait();
void LineEndPause();
