/*
 * Draws each piece for the caller and the console in step. Composite lines go through Pieces to
 * Piece, which sets the colour before either text. AnsiColor remembers the caller's colour in
 * LastColor, so repeating a colour sends no escape.
 */
#include "terminal/Draw.h"

#include "platform/Console.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "terminal/Output.h"

namespace screen {

std::string_view Blanks(std::size_t n) {
  // Three rows of 80 and one of 15 make 255 blanks plus the closing NUL; static storage keeps the
  // returned view valid.
  static constexpr char kBlanks[256] =
      "                                                                                "
      "                                                                                "
      "                                                                                "
      "               ";
  return std::string_view(kBlanks, n < 255 ? n : 255);
}

void SetColor(ColorIndex color) {
  SetLocalColor(color);
  SendColorToCaller(AnsiColor(color));
}

void Piece(ColorIndex color, std::string_view callerText, std::string_view localText) {
  SetColor(color);
  // This drains the transmit ring before returning, so the console text comes after.
  SendToCaller(callerText);
  ConsoleWrite(localText);
}

void Both(ColorIndex color, std::string_view text) { Piece(color, text, text); }

void Plain(std::string_view text) {
  SendToCaller(text);
  ConsoleWrite(text);
}

void DataPiece(ColorIndex color, std::string_view text) {
  SetColor(color);
  SendDataToCaller(text);
  ConsoleWrite(text);
}

void Pieces(std::initializer_list<ColorPiece> run) {
  for (const ColorPiece& piece : run) Piece(piece.color, piece.callerText, piece.localText);
}

void MiniMenuTitle(ColorIndex arrows, ColorIndex title, std::string_view callerTitle,
                   std::string_view localTitle) {
  // A 22-character title fills the caller's line: 12 + 22 + 7 + 39 = 80.
  Text255 end(">>>");
  end += Blanks(36);
  Pieces({{Pc::White, "  <<<"},
          {arrows, "<>"},
          {Pc::White, ">>>  "},
          {title, callerTitle, localTitle},
          {Pc::White, "  <<<"},
          {arrows, "<>"},
          {Pc::White, end}});
}

void HelpPromptLine() {
  // After the "|" the row is 12 + 1 + 13 + 54 = 80.
  Text255 rest(">...for Help!");
  rest += Blanks(54);
  Pieces({{Pc::White, "          |     Press <", "     Press <"},
          {Pc::Yellow, "?"},
          {Pc::White, rest}});
}

void CallerText(std::string_view text) { SendToCaller(text); }

// LastColor changes here too, so SetColor with the same colour then changes only the console.
void CallerColor(ColorIndex color) { SendColorToCaller(AnsiColor(color)); }

void CallerLineFeed() {
  SendCharToCaller(10);
  SendCharToCaller(13);
}

void LocalText(std::string_view text) { ConsoleWrite(text); }

void LocalLineBreak() { ConsoleLineEnd(); }

void EmptyReceiveBuffer() { ComFlushRx(Session.PortNumber); }

// 'a' (97) becomes 'A' (65).
uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? key - ('a' - 'A') : key; }

}  // namespace screen
