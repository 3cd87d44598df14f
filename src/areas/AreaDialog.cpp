/*
 * Lets a caller change the file area through two screens: a two-column list of the areas and a
 * shorter prompt. A loop draws one of them, reads an entry of up to two digits, and lets the entry
 * choose what follows: the list for "?", the prompt for an empty or too high entry, or the end
 * once a number is taken. Taking a number reads Corfiles.cfg afresh and replaces
 * Session.CurrentArea only if the caller's security level reaches the area's. Session.AreaCount
 * has to be set beforehand, because it bounds both the list and the accepted numbers.
 */
#include "areas/AreaDialog.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "areas/FileArea.h"
#include "platform/Console.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "terminal/TimeLeft.h"

using namespace screen;

namespace {

constexpr std::string_view kAreaTable = "Corfiles.cfg";

enum class AreaScreen : uint8_t { kList, kPrompt };

// The screens one dialogue has shown, for their closing lines at its end.
// The kinds are kept in a fixed bit table; a dialogue that outruns it (some
// thousands of wrong entries) keeps only the count of each kind past it,
// whose closing lines then come first, grouped by kind.
struct ShownScreens {
  static constexpr std::size_t kCapacity = 4096;
  std::bitset<kCapacity> isList;
  std::size_t count = 0;
  uint32_t extraLists = 0;
  uint32_t extraPrompts = 0;
};

// The 4097th screen no longer fits the table: count stays at 4096 and one of the two extra
// counters goes up instead, so an index into isList cannot pass its end.
void NoteShown(ShownScreens& shown, AreaScreen screen) {
  if (shown.count < ShownScreens::kCapacity) {
    shown.isList[shown.count++] = screen == AreaScreen::kList;
  } else if (screen == AreaScreen::kList) {
    ++shown.extraLists;
  } else {
    ++shown.extraPrompts;
  }
}

void CloseScreen(AreaScreen screen) {
  LocalLineBreak();
  if (screen == AreaScreen::kList) {
    Text255 close(Blanks(43));
    close += "|";
    CallerText(close);
    MarkLineStart();
  } else {
    CallerLineFeed();
  }
}

// The closing line of every screen shown, the latest first.
void CloseShownScreens(const ShownScreens& shown) {
  // The screens counted past the table were shown after the ones in it, so they have to be closed
  // before it to keep the latest first.
  for (uint32_t i = 0; i < shown.extraPrompts; ++i) CloseScreen(AreaScreen::kPrompt);
  for (uint32_t i = 0; i < shown.extraLists; ++i) CloseScreen(AreaScreen::kList);
  // The index is unsigned, so the loop counts from count down to 1 and reads bit i - 1.
  for (std::size_t i = shown.count; i > 0; --i) {
    CloseScreen(shown.isList[i - 1] ? AreaScreen::kList : AreaScreen::kPrompt);
  }
}

// An area number in two columns (three past 99): left-aligned for the
// caller, right-aligned on the local screen.
void ShowAreaNumber(int number, std::string_view leadIn) {
  char digits[8];
  std::size_t n = 0;
  char reversed[8];
  std::size_t r = 0;
  // Digits come out lowest first, 47 as "7" then "4", and are turned round afterwards. Testing
  // after the first pass lets 0 still give one digit.
  do {
    reversed[r++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0 && r < sizeof reversed);
  while (r > 0) digits[n++] = reversed[--r];
  const std::string_view text(digits, n);

  // With no lead-in, 7 becomes "7 " for the caller and " 7" locally; 12 is the same in both.
  Text255 caller(leadIn);
  caller += text;
  if (n < 2) caller += " ";
  Text255 local(leadIn);
  if (n < 2) local += " ";
  local += text;
  Piece(Pc::White, caller, local);
}

// One entry of the area list: number, a blank, and the name or
// "Not Available", padded to the entry's width.
void ShowAreaEntry(int number, const FileArea& area, std::string_view leadIn,
                   std::size_t nameWidth) {
  ShowAreaNumber(number, leadIn);
  const std::size_t numberWidth = number > 99 ? 3 : 2;
  // A number past 99 takes a third column, so the name gives one up and the entry keeps its width.
  // The test for zero keeps the unsigned width from wrapping.
  if (numberWidth > 2 && nameWidth > 0) --nameWidth;
  Plain(" ");
  // A level equal to the area's is enough; SelectArea makes the same comparison, so a change to
  // one belongs in both.
  if (area.AreaSecurity > Session.SecurityLevel) {
    Both(Pc::LightRed, PadRight("Not Available", nameWidth));
  } else {
    DataPiece(Pc::Cyan, PadRight(area.AreaName, nameWidth));
  }
}

// The pause of a long area list: only Enter goes on.
void AreaListPause() {
  for (;;) {
    Both(Pc::White, "Press <");
    Both(Pc::LightRed, "ENTER");
    Text255 rest("> to continue the listing !");
    rest += Blanks(41);
    Both(Pc::White, rest);
    EmptyReceiveBuffer();
    if (WaitForKey() == kEnter) return;
  }
}

void ShowAreas() {
  DosTextReader table;
  CheckDos(table.Open(kAreaTable), "ShowAreaList", kAreaTable);
  const int count = Session.AreaCount;
  // Pauses come before areas 41, 64, 87 and so on, the first after 20 rows of two entries.
  int nextPause = 41;
  for (int number = 1; number <= count; ++number) {
    FileArea area;
    ReadAreaLine(table, &area);
    if (number == nextPause) {
      AreaListPause();
      nextPause += 23;
    }
    // Each entry fills half of an 80-column row: 2 + 2 + 1 + 35 on the left, 2 + 1 + 37 on the
    // right. An odd last area has no neighbour, so its name is widened to 75 to fill the row.
    if (number % 2 == 1) {
      ShowAreaEntry(number, area, "  ", number == count ? 75 : 35);
    } else {
      ShowAreaEntry(number, area, "", 37);
    }
  }
  CheckDos(table.Close(), "ShowAreaList", kAreaTable);
}

AreaEntry DrawAreaList() {
  if (Session.PortNumber != 0) CheckCarrier();
  CallerText("|");
  LocalLineBreak();
  ShowTimeOnline();
  EmptyReceiveBuffer();

  Plain(Blanks(80));
  Plain(Blanks(24));
  DataPiece(Pc::White, Config.BbsName);
  Both(Pc::Yellow, " File Catagories !");
  LocalLineBreak();
  Text255 end(Blanks(51));
  end += "|";
  end += Blanks(80);
  CallerText(end);
  LocalLineBreak();

  ShowAreas();

  Plain(Blanks(80));
  Both(Pc::Red, "Current file area is ");
  DataPiece(Pc::LightMagenta, PadRight(Session.CurrentArea.AreaName, 59));
  Plain(Blanks(80));

  HelpPromptLine();
  EmptyReceiveBuffer();
  Both(Pc::White, "Make Your Selection..& Press Enter..! ");
  return ReadAreaNumber();
}

AreaEntry DrawAreaPrompt() {
  ShowTimeOnline();
  LocalLineBreak();
  MarkLineStart();
  CallerText(Blanks(80));

  CallerText(Blanks(80));
  LocalLineBreak();
  CallerText("   |");
  Text255 caller(">>>");
  caller += Blanks(34);
  Text255 local(">>>");
  local += Blanks(33);
  Pieces({{Pc::White, "  <<<", " <<<"},
          {Pc::Brown, "<>"},
          {Pc::White, ">>>  "},
          {Pc::LightRed, "CorVane Change File Area"},
          {Pc::White, "  <<<"},
          {Pc::Brown, "<>"},
          {Pc::White, caller, local}});
  LocalLineBreak();

  CurrentAreaLine();
  HelpPromptLine();
  EmptyReceiveBuffer();
  Text255 ask(Blanks(5));
  ask += "Type number of File Area & Press Enter !..";
  Both(Pc::Red, ask);
  return ReadAreaNumber();
}

// ReadAreaNumber returns on "?" without echoing it, so the character is shown here, before the
// list is drawn again.
void HelpEcho() {
  Piece(Pc::LightCyan, PadRight("?", 60), PadRight("?", 40));
  LocalLineBreak();
  CallerText("|");
}

void EmptyEntryMessage() {
  SendCharToCaller(kBell);
  SetLocalColor(Pc::Yellow);
  LocalLineBreak();
  Text255 lead(Blanks(50));
  lead += "|";
  CallerColor(Pc::Yellow);
  CallerText(lead);
  Both(Pc::Yellow, PadRight("Invalid Area, Try Again..", 80));
}

// The dialogue from its first screen to the closing lines of all it showed.
void RunAreaDialogue(AreaScreen first) {
  ShownScreens shown;
  AreaScreen next = first;
  for (;;) {
    const AreaEntry entry = next == AreaScreen::kList ? DrawAreaList() : DrawAreaPrompt();
    NoteShown(shown, next);
    if (entry.kind == AreaEntry::kEmpty) {
      EmptyEntryMessage();
      next = AreaScreen::kPrompt;
    } else if (entry.kind == AreaEntry::kHelp) {
      HelpEcho();
      next = AreaScreen::kList;
    } else if (SelectArea(entry.number) == AreaSelection::kOutOfRange) {
      next = AreaScreen::kPrompt;
    } else {
      // Taken covers a refusal for lack of security too: the dialogue ends and the current area
      // stays as it was.
      break;
    }
  }
  CloseShownScreens(shown);
}

}  // namespace

void ShowAreaList() { RunAreaDialogue(AreaScreen::kList); }

void PromptAreaNumber() { RunAreaDialogue(AreaScreen::kPrompt); }

void CurrentAreaLine() {
  Piece(Pc::LightCyan, "      |     Current File Area is ", "     Current File Area is ");
  DataPiece(Pc::White, Session.CurrentArea.AreaName);
  LocalLineBreak();
  Text255 end(Blanks(61));
  end += "|";
  CallerText(end);
}

// Two slots hold the digits, -1 marking an empty one, and the second is filled only after the
// first. So "1" then "2" gives 12, and a third digit rings the bell and is dropped. Enter and "?"
// are the keys that return.
AreaEntry ReadAreaNumber() {
  int8_t slots[2] = {-1, -1};
  for (;;) {
    EmptyReceiveBuffer();
    if (Session.PortNumber != 0) CheckCarrier();
    const uint8_t key = WaitForTextKey();
    if (key >= '0' && key <= '9') {
      if (slots[0] < 0 || slots[1] < 0) {
        slots[slots[0] < 0 ? 0 : 1] = static_cast<int8_t>(key - '0');
        SetColor(Pc::LightBlue);
        SendCharToCaller(key);
        ConsoleWriteChar(static_cast<char>(key));
      } else {
        SendCharToCaller(kBell);
      }
      EmptyReceiveBuffer();
    } else if (IsBackspaceKey(key)) {
      if (slots[0] < 0 && slots[1] < 0) {
        SendCharToCaller(kBell);
      } else {
        // The latest digit goes first, which keeps the rule that slot 1 is empty whenever slot 0
        // is.
        slots[slots[1] >= 0 ? 1 : 0] = -1;
        SendCharToCaller(kBackspace);
        ConsoleWriteChar(static_cast<char>(kBackspace));
      }
      EmptyReceiveBuffer();
    } else if (key == kEnter) {
      AreaEntry entry;
      if (slots[0] < 0) return entry;
      entry.kind = AreaEntry::kNumber;
      entry.number = slots[0];
      if (slots[1] >= 0) entry.number = static_cast<int16_t>(slots[0] * 10 + slots[1]);
      return entry;
    } else if (key == '?') {
      AreaEntry entry;
      entry.kind = AreaEntry::kHelp;
      return entry;
    } else {
      SendCharToCaller(kBell);
      EmptyReceiveBuffer();
    }
  }
}

AreaSelection SelectArea(int16_t number) {
  CallerLineFeed();
  LocalLineBreak();
  if (number > Session.AreaCount) {
    LocalLineBreak();
    Text255 lead(Blanks(50));
    lead += "|";
    CallerText(lead);
    Plain(Blanks(80));
    Piece(Pc::LightRed, PadRight("Sorry, But that is not a valid Area.", 80),
          PadRight("Sorry, But that is not a vaild Area.", 80));
    return AreaSelection::kOutOfRange;
  }

  SendCharToCaller(kEnter);
  Text255 clear(Blanks(80));
  clear += "|";
  CallerText(clear);
  EmptyReceiveBuffer();
  if (Session.PortNumber != 0) CheckCarrier();

  DosTextReader table;
  CheckDos(table.Open(kAreaTable), "SelectArea", kAreaTable);
  int lineNumber = 0;
  // The loop goes on to the table's end after a match; later lines fail the number test. Lines
  // count from 1, so an entry of 0 matches none and leaves the current area alone.
  while (!table.Eof()) {
    FileArea area;
    ReadAreaLine(table, &area);
    if (++lineNumber != number) continue;
    CallerColor(Pc::LightMagenta);
    CallerText("|");
    if (area.AreaSecurity > Session.SecurityLevel) {
      Both(Pc::LightMagenta, "Sorry ");
      DataPiece(Pc::White, Session.ShortName);
      Piece(Pc::LightMagenta, ", You do not have enough Security for the area.",
            ", You do not have enough Security for this area.");
      Text255 end(Blanks(32));
      end += "|";
      CallerText(end);
      LocalLineBreak();
      // The table is closed before the wait, so it is not held open while the caller reads the
      // refusal.
      CheckDos(table.Close(), "SelectArea", kAreaTable);
      WaitForEnter();
      return AreaSelection::kTaken;
    }
    Session.CurrentArea = area;
  }
  Text255 end(Blanks(80));
  end += "|";
  CallerText(end);
  LocalLineBreak();
  CheckDos(table.Close(), "SelectArea", kAreaTable);
  return AreaSelection::kTaken;
}
