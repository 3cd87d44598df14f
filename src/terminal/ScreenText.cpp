/*
 * Draws text on the caller's side and on the local screen, with one call serving both where the
 * wording allows. Menu text goes out as markup, while DataPiece sends its text literally. The
 * title and help lines are put together from the smaller pieces, with Blanks filling out their
 * ends.
 */
#include "terminal/ScreenText.h"

#include "platform/Console.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "terminal/Output.h"

namespace screen {

std::string_view Blanks(std::size_t n) {
  static constexpr char kBlanks[256] =
      "                                                                                "
      "                                                                                "
      "                                                                                "
      "               ";
  // The cap leaves out the closing zero, so n = 300 gives 255 blanks. The array is static, so the
  // view stays valid after the return.
  return std::string_view(kBlanks, n < 255 ? n : 255);
}

void Both(ColorIndex color, std::string_view text) { ShowPiece(color, text, text); }

void Piece(ColorIndex color, std::string_view callerText, std::string_view localText) {
  ShowPiece(color, callerText, localText);
}

void Plain(std::string_view text) {
  SendToCaller(text);
  ConsoleWrite(text);
}

// The colour is set on each side by itself because ShowPiece would read a "|" or "~" in the text
// as markup.
void DataPiece(ColorIndex color, std::string_view text) {
  SetLocalColor(color);
  SendColorToCaller(AnsiColor(color));
  SendDataToCaller(text);
  ConsoleWrite(text);
}

void MiniMenuTitle(ColorIndex arrows, ColorIndex title, std::string_view callerTitle,
                   std::string_view localTitle) {
  Both(Pc::White, "  <<<");
  Both(arrows, "<>");
  Both(Pc::White, ">>>  ");
  Piece(title, callerTitle, localTitle);
  Both(Pc::White, "  <<<");
  Both(arrows, "<>");
  Text255 end(">>>");
  // Around the title stand 12 columns before, 10 after and these 36 blanks, 58 in all, so a title
  // of 22 columns makes 80.
  end += Blanks(36);
  Both(Pc::White, end);
}

void HelpPromptLine() {
  Piece(Pc::White, "          |     Press <", "     Press <");
  Both(Pc::Yellow, "?");
  Text255 rest(">...for Help!");
  // After the "|" the caller gets 12 + 1 + 13 columns of text, and 54 blanks bring that to 80.
  rest += Blanks(54);
  Both(Pc::White, rest);
}

void CallerText(std::string_view text) { SendToCaller(text); }

void CallerColor(ColorIndex color) { SendColorToCaller(AnsiColor(color)); }

void CallerLineFeed() {
  SendCharToCaller(10);
  SendCharToCaller(13);
}

void LocalText(std::string_view text) { ConsoleWrite(text); }

void LocalLineBreak() { ConsoleLineEnd(); }

void EmptyReceiveBuffer() { ComFlushRx(Session.PortNumber); }

uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? key - ('a' - 'A') : key; }

}  // namespace screen
