#pragma once
// The one kit every screen is drawn with: pieces in a colour for the caller
// and the console, data pieces sent literally, runs of pieces, padded rows
// and the prompt lines the menus share.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include "terminal/Colors.h"

namespace screen {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBell = 7;

// n blanks, n at most 255.
std::string_view Blanks(std::size_t n);

// The colour of what follows, on both screens.
void SetColor(ColorIndex color);
// One coloured piece on both screens: the local colour, the caller's escape,
// the caller's text ("|" and "~" are markup), the local text (no line end).
void Piece(ColorIndex color, std::string_view callerText, std::string_view localText);
// A door text in one colour, the same on both sides.
void Both(ColorIndex color, std::string_view text);
// A door text on both sides in the colour already set.
void Plain(std::string_view text);
// A data text (a name, a file-list line) in one colour: the caller gets it literally.
void DataPiece(ColorIndex color, std::string_view text);

// One piece of a run: its colour and its text for the caller and locally.
struct ColorPiece {
  ColorIndex color;
  std::string_view callerText;
  std::string_view localText;
  ColorPiece(ColorIndex c, std::string_view text) : color(c), callerText(text), localText(text) {}
  ColorPiece(ColorIndex c, std::string_view caller, std::string_view local)
      : color(c), callerText(caller), localText(local) {}
};
// A line of coloured pieces, drawn in order.
void Pieces(std::initializer_list<ColorPiece> run);

// The title of a short menu, "  <<<<>>>>  TITLE  <<<<>>>>" on both sides,
// the arrows' middle in its own colour, the caller's line filled to 80.
void MiniMenuTitle(ColorIndex arrows, ColorIndex title, std::string_view callerTitle,
                   std::string_view localTitle);

// "Press <?>...for Help!" under a menu or a question, the caller's line filled to 80.
void HelpPromptLine();

void CallerText(std::string_view text);  // caller only
void CallerColor(ColorIndex color);      // caller only
void CallerLineFeed();                   // LF then CR, caller only
void LocalText(std::string_view text);   // local only
void LocalLineBreak();                   // local only

// Drops what the caller typed ahead.
void EmptyReceiveBuffer();

// A letter in upper case; every other byte as it is.
uint8_t UpperKey(uint8_t key);

}  // namespace screen
