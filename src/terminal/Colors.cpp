#include "terminal/Colors.h"

#include <string_view>
#include "platform/Console.h"
#include "session/SessionState.h"

BoundedText<17> LastColor = "none";

namespace {

// The SGR parameters for each PC text colour. Entry 0 and entry 16 are a
// plain reset rather than black, so a caller's screen is never blacked out.
constexpr std::string_view kColorTable[17] = {
    "0",    "0;34", "0;32", "0;36", "0;31", "0;35", "0;33", "0;37", "1;30",
    "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37", "0",
};
constexpr ColorIndex kNoColor = 16;

}  // namespace

// An escape comes out only when the caller's colour changes; with ANSI off
// nothing ever does.
BoundedText<20> AnsiColor(ColorIndex index) {
  if (index > kNoColor) index = kNoColor;
  BoundedText<20> candidate;
  if (Session.AnsiOn) {
    candidate = "\x1B[";
    candidate += kColorTable[index];
    candidate += "m";
  }
  if (LastColor == candidate.View()) return {};
  LastColor = candidate;
  return candidate;
}

// The sysop sees colour only when the caller does.
void SetLocalColor(ColorIndex index) {
  if (Session.AnsiOn) {
    ConsoleSetColor(index);
  } else {
    ConsoleNormal();
  }
}
