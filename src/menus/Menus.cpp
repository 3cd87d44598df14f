#include "menus/Menus.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "base/Cp437.h"
#include "handover/Screens.h"
#include "menus/FileMenu.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "runtime/Ending.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "terminal/TimeLeft.h"
#include "transfer/Bimodem.h"
#include "transfer/TransferName.h"
#include "transfer/Zmodem.h"

using namespace screen;

namespace {

// One run of a main-menu row: its text, repeated, in one colour.
struct Run {
  ColorIndex color;
  std::string_view text;
  std::size_t repeat = 1;
};

// The title art is sketched in ASCII, one letter per line-drawing character,
// and turned into CP437 bytes when the door is compiled.
constexpr char ArtByte(char sketch) {
  switch (sketch) {
    case 'r': return cp437::kDownDblTopLeft[0];
    case 'T': return cp437::kDownDblTee[0];
    case '}': return cp437::kDblVerticalTee[0];
    case 'H': return cp437::kDblVertical[0];
    case 'L': return cp437::kUpDblBottomLeft[0];
    case 'W': return cp437::kUpDblTee[0];
    case 'E': return cp437::kDblBottomLeft[0];
    case '=': return cp437::kDblHorizontal[0];
    case '3': return cp437::kDblLeftBottomRight[0];
    case '-': return cp437::kHorizontal[0];
    case '7': return cp437::kTopRight[0];
    case 'J': return cp437::kBottomRight[0];
    case 'l': return cp437::kBottomLeft[0];
    case 'v': return cp437::kTeeDown[0];
    case '^': return cp437::kTeeUp[0];
    case 'i': return cp437::kVertical[0];
    default: return sketch;
  }
}

constexpr std::size_t kArtWidth = 55;
using ArtRow = std::array<char, kArtWidth>;

// A sketch of any other width does not compile.
constexpr ArtRow Art(std::string_view sketch) {
  if (sketch.size() != kArtWidth) throw "an art row is 55 characters wide";
  ArtRow row{};
  for (std::size_t i = 0; i < kArtWidth; ++i) row[i] = ArtByte(sketch[i]);
  return row;
}

// "Cor-Vane" and, after a gap, "MENU".
constexpr ArtRow kArt1 = Art("r--7            T   v               r-v-7 r-- T7 v T  v");
constexpr ArtRow kArt2 = Art("H    r-7 r-7 -- L7 rJ r-7 T-7 }-J   H i i }-  Hl7i H  i");
constexpr ArtRow kArt3 = Art("L--J L-J W       L-J  L-^ W ^ L--   W   ^ L-- W lJ E==3");

constexpr std::string_view ArtText(const ArtRow& row) {
  return std::string_view(row.data(), row.size());
}

constexpr ColorIndex G = Pc::Green;
constexpr ColorIndex LB = Pc::LightBlue;
constexpr ColorIndex W = Pc::White;
constexpr ColorIndex LR = Pc::LightRed;
constexpr ColorIndex LG = Pc::LightGrey;

// The outer frame on rows 4 to 16, and the inner box's edges.
constexpr std::string_view kLeftEdge = "    \xB0\xBA";  // four blanks, light shade, double vertical
constexpr std::string_view kRightEdge = "       \xBA     ";  // double vertical at column 75
constexpr std::string_view kInnerLeft = "     \xB0\xBA";  // the inner box's left edge at column 13
constexpr std::string_view kInnerRight = "        \xBA";  // the inner box's right edge at column 67

using namespace cp437;

// The rows as runs, one row a line as they stand on the screen.
// clang-format off
constexpr Run kRow1[] = {{G, kBlank, 80}};
constexpr Run kRow2[] = {{G, kBlank, 5}, {G, kDblTopLeft}, {G, kDblHorizontal, 68}, {G, kDblTopRight}, {G, kBlank, 5}};
constexpr Run kRow3[] = {{G, kBlank, 4}, {G, kLightShade}, {G, kDblVertical}, {G, kBlank, 68}, {G, kDblVertical},
                         {G, kBlank, 5}};
constexpr Run kRow4[] = {{G, kLeftEdge}, {Pc::DarkGrey, kBlank, 6}, {Pc::DarkGrey, ArtText(kArt1)}, {G, kRightEdge}};
constexpr Run kRow5[] = {{G, kLeftEdge}, {LG, kBlank, 6}, {LG, ArtText(kArt2)}, {G, kRightEdge}};
constexpr Run kRow6[] = {{G, kLeftEdge}, {W, kBlank, 6}, {W, ArtText(kArt3)}, {G, kRightEdge}};
constexpr Run kRow7[] = {{G, kLeftEdge}, {LB, kBlank, 6}, {LB, kDblTopLeft}, {LB, kDblHorizontal, 53},
                         {LB, kDblTopRight}, {G, kRightEdge}};
constexpr Run kRow8[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {W, "      <"}, {LR, "L"}, {W, ">"}, {W, kDot, 15},
                         {LR, "List Available Files!"}, {LB, kInnerRight}, {G, kRightEdge}};
constexpr Run kRow9[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {W, "      <"}, {LR, "B"}, {W, ">"}, {W, kDot, 13},
                         {LR, "Begin Bimodem Transfer!"}, {LB, kInnerRight}, {G, kRightEdge}};
// The same row under the ZMODEM mode: one dot more for the shorter name keeps
// every column.
constexpr Run kRow9Zmodem[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {W, "      <"}, {LR, "B"}, {W, ">"}, {W, kDot, 14},
                               {LR, "Begin ZMODEM Transfer!"}, {LB, kInnerRight}, {G, kRightEdge}};
constexpr Run kRow10[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {W, "      <"}, {LR, "Q"}, {W, ">"}, {W, kDot, 11},
                          {LR, "Quit, Return to SpitFire!"}, {LB, kInnerRight}, {G, kRightEdge}};
constexpr Run kRow11Goodbye[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {W, "      <"}, {LR, "G"}, {W, ">"},
                                 {W, kDot, 16}, {LR, "Goodbye and Log Off!"}, {LB, kInnerRight}, {G, kRightEdge}};
constexpr Run kRow11Empty[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {LB, kBlank, 53}, {LB, kDblVertical},
                               {G, kRightEdge}};
constexpr Run kRow12[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {W, kBlank, 13}, {W, "Please make a Selection!"},
                          {LB, kBlank, 16}, {LB, kDblVertical}, {G, kRightEdge}};
constexpr Run kRow13[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {LG, kBlank, 3}, {LG, kTopLeft}, {LG, kHorizontal, 44},
                          {LG, kTopRight}, {LB, kBlank, 4}, {LB, kDblVertical}, {G, kRightEdge}};
constexpr Run kRow14Uploads[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {LG, kBlank, 3}, {LG, kVertical},
                                 {Pc::Red, "Please Include File Descriptions on Uploads!"}, {LG, kVertical},
                                 {LB, kBlank, 4}, {LB, kDblVertical}, {G, kRightEdge}};
constexpr Run kRow14LogOffThere[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {LG, kBlank, 3}, {LG, kVertical},
                                     {Pc::Red, " Remember to log off through  Spitfire BBS! "}, {LG, kVertical},
                                     {LB, kBlank, 4}, {LB, kDblVertical}, {G, kRightEdge}};
constexpr Run kRow15[] = {{G, kLeftEdge}, {LB, kInnerLeft}, {LG, kBlank, 3}, {LG, kBottomLeft},
                          {LG, kHorizontal, 44}, {LG, kBottomRight}, {LB, kBlank, 4}, {LB, kDblVertical},
                          {G, kRightEdge}};
constexpr Run kRow16[] = {{G, kLeftEdge}, {LB, kBlank, 5}, {LB, kLightShade}, {LB, kDblBottomLeft},
                          {LB, kDblHorizontal, 53}, {LB, kDblBottomRight}, {G, kRightEdge}};
constexpr Run kRow17[] = {{G, kLeftEdge}, {LB, kBlank, 5}, {LB, kLightShade, 54}, {G, kBlank, 9},
                          {G, kDblVertical}, {G, kBlank, 5}};
constexpr Run kRow18[] = {{G, kBlank, 4}, {G, kLightShade}, {G, kDblBottomLeft}, {G, kDblHorizontal, 68},
                          {G, kDblBottomRight}, {G, kBlank, 5}};
constexpr Run kRow19[] = {{G, kBlank, 4}, {G, kLightShade, 69}, {G, kBlank, 7}};
constexpr Run kRow20[] = {{G, kBlank, 80}};
// clang-format on

using Row = std::span<const Run>;
constexpr std::size_t kMainMenuRowCount = 20;
constexpr std::size_t kTransferRow = 8;  // row 9, the B key's

// Row 11 offers G and row 14 reminds of descriptions when the door may log
// the caller off; otherwise row 11 is empty and row 14 points to the BBS.
constexpr Row kRowsWithLogoff[kMainMenuRowCount] = {
    kRow1,         kRow2,  kRow3,  kRow4,         kRow5,  kRow6,  kRow7,  kRow8,  kRow9,  kRow10,
    kRow11Goodbye, kRow12, kRow13, kRow14Uploads, kRow15, kRow16, kRow17, kRow18, kRow19, kRow20};
constexpr Row kRowsWithoutLogoff[kMainMenuRowCount] = {
    kRow1,  kRow2,  kRow3,  kRow4,       kRow5,  kRow6,  kRow7,
    kRow8,  kRow9,  kRow10, kRow11Empty, kRow12, kRow13, kRow14LogOffThere,
    kRow15, kRow16, kRow17, kRow18,      kRow19, kRow20};

// Draws one row on both sides, one piece for each change of colour.
void DrawRow(Row row) {
  Text255 piece;
  ColorIndex color = row.front().color;
  for (const Run& run : row) {
    if (run.color != color) {
      Both(color, piece);
      piece.Clear();
      color = run.color;
    }
    for (std::size_t i = 0; i < run.repeat; ++i) piece += run.text;
  }
  Both(color, piece);
}

void DrawMainMenuScreen() {
  EmptyReceiveBuffer();
  MarkLineStart();
  ShowTimeOnline();
  if (Session.MinutesRemaining > 0) {
    const Row* rows = Config.LogoffAllowed ? kRowsWithLogoff : kRowsWithoutLogoff;
    for (std::size_t i = 0; i < kMainMenuRowCount; ++i) {
      DrawRow(i == kTransferRow && ZmodemTransfers() ? Row(kRow9Zmodem) : rows[i]);
    }
  }
  DrainOutput();
  EmptyReceiveBuffer();
}

void MainMenuTitleLine() {
  CallerText(Blanks(80));
  LocalLineBreak();
  CallerText("       |");
  MiniMenuTitle(Pc::Yellow, Pc::Green, "CorVane Mini Main Menu", "Corvane Main Menu");
  LocalLineBreak();
}

void MainMenuKeyPrompt() {
  MarkLineStart();
  EmptyReceiveBuffer();
  Piece(Pc::LightGreen, "  |     Press Key, <", "     Press Key, <");
  const std::string_view keys = Config.LogoffAllowed ? "LBQG" : "LBQ";
  for (char key : keys) {
    Both(Pc::White, std::string_view(&key, 1));
    Both(Pc::LightGreen, ">..<");
  }
  Both(Pc::White, "?");
  Both(Pc::LightGreen, ">... ");
  DrainOutput();
}

// The main menus of a local run wait with the local deadline, then read one
// key; an extended key (an arrow, Home, a function key) is no key, so its
// scan code never counts as the letter it shares a byte with.
uint8_t TakeMainMenuKey() {
  if (Session.PortNumber != 0) {
    CallerColor(Pc::LightCyan);
    return WaitForMenuKey();
  }
  SetLocalColor(Pc::LightCyan);
  for (;;) {
    LocalKeyWait();
    uint8_t key;
    bool extended;
    if (TakeConsoleKey(&key, &extended) && !extended) return key;
  }
}

// The bell for a key the menu does not offer: the caller's in a remote run,
// the console's in a local one, where a G refused for want of log-off
// rights stays silent.
void NotAnOptionBell(uint8_t key) {
  if (Session.PortNumber != 0) {
    EmptyReceiveBuffer();
    SendCharToCaller(kBell);
  } else if (UpperKey(key) != 'G') {
    ConsoleWriteChar(static_cast<char>(kBell));
  }
}

void NotAnOptionMessage() {
  Text255 caller(" Please try again!");
  caller += Blanks(23);
  Text255 local(" Please Try Again!");
  local += Blanks(23);
  Pieces({{Pc::LightRed, "I do not Recall giving you that option,"}, {Pc::White, caller, local}});
}

// The keys both main menus share; L and ? lead to different menus.
MenuState ActOnMainMenuKey(uint8_t key, MenuState onL) {
  switch (UpperKey(key)) {
    case 'L': EchoMenuKey(key); return onL;
    case 'B': {
      EchoMenuKey(key);
      const bool ran = ZmodemTransfers() ? RunZmodem() : RunBimodem();
      return ran ? MenuState::MiniMainMenu : MenuState::End;
    }
    case 'Q': EchoMenuKey(key); return MenuState::End;
    case 'G':
      if (Config.LogoffAllowed) {
        EchoMenuKey(key);
        LogOffFromMenu();
      }
      break;
    case '?': EchoMenuKey(key); return MenuState::MainMenu;
    default: break;
  }
  NotAnOptionBell(key);
  EchoMenuKey(key);
  NotAnOptionMessage();
  return MenuState::MiniMainMenu;
}

MenuState MainMenu() {
  if (Session.PortNumber != 0) CheckCarrier();
  EmptyReceiveBuffer();
  ClearCallerScreen();
  ConsoleClear();
  DrawMainMenuScreen();
  MainMenuKeyPrompt();
  if (OutOfTime()) return MenuState::End;
  return ActOnMainMenuKey(TakeMainMenuKey(), MenuState::FileMenu);
}

MenuState MiniMainMenu() {
  if (Session.PortNumber != 0) {
    CheckCarrier();
    EmptyReceiveBuffer();
    ShowTimeOnline();
  }
  LocalLineBreak();
  CallerText(Blanks(80));
  MainMenuTitleLine();
  HelpPromptLine();
  MainMenuKeyPrompt();
  EmptyReceiveBuffer();
  if (OutOfTime()) return MenuState::End;
  return ActOnMainMenuKey(TakeMainMenuKey(), MenuState::MiniFileMenu);
}

}  // namespace

void RunMenus() {
  MenuState state = MenuState::MainMenu;
  while (state != MenuState::End) {
    switch (state) {
      case MenuState::MainMenu: state = MainMenu(); break;
      case MenuState::MiniMainMenu: state = MiniMainMenu(); break;
      case MenuState::FileMenu: state = FileMenu(); break;
      case MenuState::MiniFileMenu: state = MiniFileMenu(); break;
      case MenuState::End: break;
    }
  }
}

// The accepted key in upper case: for the caller on a line of its own,
// locally followed by a line end. The colours are those set before the key.
void EchoMenuKey(uint8_t key) {
  const char upper = static_cast<char>(UpperKey(key));
  if (Session.PortNumber != 0) {
    EmptyReceiveBuffer();
    SendDataToCaller(PadRight(std::string_view(&upper, 1), 80));
    SendToCaller("|");
  }
  ConsoleWriteChar(upper);
  ConsoleLineEnd();
}

[[noreturn]] void LogOffFromMenu() {
  EventLogEnding("logged off through the main menu");
  Session.LoggingOff = true;
  AppendCallersLog("        Logged Off Through Corvane Main Menu", 50);
  GoodbyeScreen();
  Delay(3000);
  ComClose(Session.PortNumber, true);
  EndDoor(0);
}
