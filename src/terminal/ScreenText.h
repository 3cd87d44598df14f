#pragma once
// What the menus, the area dialogue and the listing draw their screens with:
// the PC colours by name and the pieces of a screen on one or both sides.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "terminal/Colors.h"

namespace screen {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBell = 7;

// n blanks, n at most 255.
std::string_view Blanks(std::size_t n);

// A door text in one colour on both sides ("|" and "~" are markup for the caller).
void Both(ColorIndex color, std::string_view text);
// The same piece worded differently for the caller and on the local screen.
void Piece(ColorIndex color, std::string_view callerText, std::string_view localText);
// A door text on both sides in the colour already set.
void Plain(std::string_view text);
// A data text (a name, a file-list line) in one colour: the caller gets it literally.
void DataPiece(ColorIndex color, std::string_view text);

// The title of a short menu, "  <<<<>>>>  TITLE  <<<<>>>>" on both sides,
// the arrows' middle in its own colour, the caller's line filled to 80.
void MiniMenuTitle(ColorIndex arrows, ColorIndex title, std::string_view callerTitle,
                   std::string_view localTitle);

// "Press <?>...for Help!" under a menu or a question, the caller's line filled to 80.
void HelpPromptLine();

void CallerText(std::string_view text);   // caller only
void CallerColor(ColorIndex color);       // caller only
void CallerLineFeed();                    // LF then CR, caller only
void LocalText(std::string_view text);    // local only
void LocalLineBreak();                    // local only

// Drops what the caller typed ahead.
void EmptyReceiveBuffer();

// A letter in upper case; every other byte as it is.
uint8_t UpperKey(uint8_t key);

}  // namespace screen
