#include "handover/Screens.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/BoundedText.h"
#include "base/Cp437.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Output.h"

namespace {

// The door's name in block letters, as the local screen shows it: "#" is a
// full block, "," a lower half block, "'" an upper half block and ":" the
// light shade along each letter's left edge. Row 6 keeps its one trailing
// blank; the caller's copy of every row is padded to 80 columns.
constexpr std::string_view kNameArt[7] = {
    "            ,#####,  ,#####,  ######,  ##   ##  ,#####,  ##,  ##  #######",
    "           :##'  '' :##' '## :##   ## :##   ## :##   ## :###, ## :##",
    "           :##      :##   ## :##   ## :##   ## :##   ## :##'#,## :##",
    "           :##      :##   ## :######' :##   ## :####### :## '### :######",
    "           :##      :##   ## :##'##,  :'## ##' :##   ## :##  '## :##",
    "           :##,  ,, :##, ,## :##  '## : '###'  :##   ## :##   ## :## ",
    "           :'#####' :'#####' :''   '' :  '#'   :''   '' :''   '' :#######",
};
constexpr int kLightRedArtRows = 4;

constexpr std::string_view kTitle = "* CORVANE  Version 1.0 *";

constexpr unsigned kGoodbyeWaitMs = 3000;
constexpr unsigned kPacedLineExtraWaitMs = 2500;

BoundedText<80> ArtRow(std::string_view picture) {
  BoundedText<80> row;
  for (char c : picture) {
    switch (c) {
      case '#': row += cp437::kFullBlock; break;
      case ',': row += cp437::kLowerHalfBlock; break;
      case '\'': row += cp437::kUpperHalfBlock; break;
      case ':': row += cp437::kLightShade; break;
      default: row += c; break;
    }
  }
  return row;
}

void CallerBlankLine() { SendToCaller(kBlankLine); }

void LocalLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleLineEnd();
}

}  // namespace

void WelcomeScreen() {
  ClearCallerScreen();
  ConsoleClear();
  CallerBlankLine();
  CallerBlankLine();
  LocalLine("   ");

  // The caller's greeting is longer than a line for every name: it wraps,
  // the carriage return goes back to the start of the wrapped part and the
  // blank line after it fills that row.
  screen::Piece(Pc::LightBlue, "                        Hello, ",
                "                        Hello, ");
  // A name is the caller's own text: it reaches the caller exactly as it is.
  screen::DataPiece(Pc::White, Session.UserName);
  screen::Piece(Pc::LightBlue, PadRight("  Welcome to", 41), "  Welcome to");
  SendToCaller("               |");
  ConsoleLineEnd();
  CallerBlankLine();
  LocalLine("   ");

  for (int i = 0; i < 7; ++i) {
    const ColorIndex color = i < kLightRedArtRows ? Pc::LightRed : Pc::Red;
    const BoundedText<80> row = ArtRow(kNameArt[i]);
    screen::Piece(color, PadRight(row, 80), row);
    ConsoleLineEnd();
  }

  CallerBlankLine();
  CallerBlankLine();
  LocalLine("   ");
  LocalLine("  ");

  Text255 callerTitle = PadRight("", 21);
  callerTitle += kTitle;
  Text255 localTitle = PadRight("", 22);
  localTitle += kTitle;
  localTitle += " ";
  screen::Piece(Pc::LightMagenta, PadRight(callerTitle, 80), localTitle);
  ConsoleLineEnd();

  CallerBlankLine();
  LocalLine("   ");

  // Keys typed while the screen was drawn are not taken as answers.
  ComFlushRx(Session.PortNumber);
  MarkLineStart();
}

void GoodbyeScreen() {
  ClearCallerScreen();
  ConsoleClear();
  MarkLineStart();
  for (int i = 0; i < 5; ++i) {
    ConsoleLineEnd();
    CallerBlankLine();
  }

  if (Config.LogoffAllowed && Session.LoggingOff) {
    screen::Piece(Pc::Yellow, " GOODBYE,", " GOODBYE,");
    screen::Piece(Pc::Brown, " Thanks for using Corvane !", " Thanks for using Corvane !");
    ConsoleLineEnd();
    SendCharToCaller(10);
    SendCharToCaller(13);
    // The caller reads the farewell before the line drops; a paced line is
    // still sending it, so it gets longer.
    Delay(kGoodbyeWaitMs);
    if (!Session.DteFlag && !Session.BlockOutput) Delay(kPacedLineExtraWaitMs);
  } else if (Config.LogoffAllowed) {
    const Text255 text = PadRight(" Returning to Spitfire BBS !", 80);
    screen::Piece(Pc::Yellow, text, text);
    ConsoleLineEnd();
    CallerBlankLine();
    DrainOutput();
  } else {
    screen::Piece(Pc::Yellow, PadRight(" Returning to Spitfire.BBS !", 80),
                  PadRight(" Returning to Spitfire BBS !", 80));
    ConsoleLineEnd();
    CallerBlankLine();
    DrainOutput();
  }
}
