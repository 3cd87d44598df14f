#include "terminal/TimeLeft.h"

#include <cstdint>

#include "base/BoundedText.h"
#include "base/Numbers.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// A count right-aligned in three columns; a wider number keeps every digit.
BoundedText<6> MinutesText(int16_t minutes) {
  // 7 becomes two blanks and "7", while 1440 stays "1440". Six places also hold the longest 16-bit
  // value, "-32768".
  const BoundedText<20> digits = DecimalText(minutes);
  BoundedText<6> text;
  for (std::size_t i = digits.Length(); i < 3; ++i) text += ' ';
  text += digits;
  return text;
}

}  // namespace

void ShowTimeOnline() {
  ConsoleWrite(kBlankLine);

  // Elapsed times wrap at midnight; the whole seconds of a day need 32 bits.
  double seconds = ElapsedSeconds(Session.SessionStart, GetTimeOfDay());
  if (seconds < 0) seconds += kSecondsPerDay;
  const int32_t wholeSeconds = static_cast<int32_t>(seconds);
  Session.MinutesOnline = static_cast<int16_t>(wholeSeconds / 60);
  Session.MinutesRemaining = static_cast<int16_t>(Session.MinutesLeft - Session.MinutesOnline);
  Session.MinutesOnlineText = MinutesText(Session.MinutesOnline);
  // Once the time is up the notice says 0: a transfer program ended by its
  // time bound leaves the caller minutes past the end, which are no minutes
  // "left". MinutesRemaining keeps the true figure for the out-of-time test.
  Session.MinutesRemainingText =
      MinutesText(Session.MinutesRemaining > 0 ? Session.MinutesRemaining : int16_t{0});

  SendToCaller(kBlankLine);
  ConsoleWrite(kBlankLine);
  // The caller's short name is the caller's own text: it is sent literally.
  screen::DataPiece(Pc::White, Session.ShortName);
  screen::Pieces({{Pc::LightGreen, ", You have been on Cor-Vane "},
                  {Pc::White, Session.MinutesOnlineText},
                  {Pc::LightGreen, " minutes and have "},
                  {Pc::White, Session.MinutesRemainingText},
                  {Pc::LightGreen, " minutes left."}});
  ConsoleLineEnd();
  SendToCaller("                                |");
}

void ShowOutOfTime() {
  ConsoleLineEnd();
  screen::SetColor(Pc::Yellow);
  SendToCaller(kBlankLine);
  ConsoleWrite("Sorry, You are out of time");
  ConsoleLineEnd();
  SendToCaller(PadRight("Sorry, You are out of Time.", 80));
  SendToCaller(kBlankLine);
  // Holds the notice on the screen until the caller has answered it.
  WaitForEnter();
  ConsoleLineEnd();
}

bool OutOfTime() {
  if (Session.MinutesRemaining > 0) return false;
  ShowOutOfTime();
  return true;
}
