#include "menus/FileMenu.h"

#include <string_view>

#include "areas/AreaDialog.h"
#include "base/Cp437.h"
#include "listing/Listing.h"
#include "platform/Console.h"
#include "session/SessionState.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "terminal/TimeLeft.h"
#include "transfer/TransferName.h"

using namespace screen;

namespace {

// Block letters reading FILE MENU, 33 columns.
constexpr std::string_view kFileMenuArt[3] = {
    "\xC9\xCD\xBB \xCB \xCB   \xC9\xCD\xBB    \xC9\xBB\xC9\xBB \xC9\xCD\xBB \xC9\xBB\xCB \xCB \xCB",
    "\xCC\xCD  \xBA \xBA   \xCC\xCD     \xBA\xC8\xBC\xBA \xCC\xCD  \xBA\xBA\xBA \xBA \xBA",
    "\xCA   \xCA \xC8\xCD\xBC \xC8\xCD\xBC    \xCA  \xCA \xC8\xCD\xBC \xCA\xC8\xBC \xC8\xCD\xBC",
};
constexpr ColorIndex kFileMenuArtColors[3] = {Pc::LightCyan, Pc::Cyan, Pc::LightBlue};

Text255 FullBlocks(std::size_t n) {
  Text255 row;
  for (std::size_t i = 0; i < n; ++i) row += cp437::kFullBlock;
  return row;
}

void ColourBars() {
  const Text255 blocks = FullBlocks(80);
  Both(Pc::LightCyan, Blanks(80));
  Both(Pc::LightCyan, blocks);
  Both(Pc::Cyan, blocks);
  Both(Pc::LightBlue, blocks);
}

void FileMenuTitle() {
  Both(Pc::LightCyan, Blanks(80));
  for (int i = 0; i < 3; ++i) {
    Text255 row(Blanks(21));
    row += kFileMenuArt[i];
    row += Blanks(26);
    Both(kFileMenuArtColors[i], row);
  }
  Plain(Blanks(80));
  Plain(Blanks(80));
}

void FileMenuOptionLine() {
  Pieces({{Pc::LightRed, "  < ", "    < "},
          {Pc::White, "C "},
          {Pc::LightRed, ">..Change Area  < "},
          {Pc::White, "S "},
          {Pc::LightRed, ">..Show this Area  < "},
          {Pc::White, "R "},
          {Pc::LightRed, ">..Return to Corvane Menu      ", ">..Return to Corvane Menu    "}});
}

void DrawFileMenuScreen() {
  DrainOutput();
  if (Session.PortNumber > 0) CheckCarrier();
  ClearCallerScreen();
  ConsoleClear();
  MarkLineStart();
  ShowTimeOnline();
  ColourBars();
  FileMenuTitle();
  FileMenuOptionLine();
  Plain(Blanks(80));
  Text255 start = "              Start ";
  start += TransferName();
  start += " Transfer from the CorVane Main Menu !";
  Both(Pc::Green, PadRight(start, 80));
  CallerText(Blanks(80));
  Both(Pc::Cyan, "Current File Area is ");
  DataPiece(Pc::LightBlue, PadRight(Session.CurrentArea.AreaName, 59));
  LocalLineBreak();
  CallerLineFeed();
  ColourBars();
  Plain(Blanks(80));
  DrainOutput();
  EmptyReceiveBuffer();
}

void DrawMiniFileMenu() {
  ShowTimeOnline();
  LocalLineBreak();
  CallerText(Blanks(80));
  LocalLineBreak();
  CallerText(Blanks(80));
  CallerText("      |");
  MiniMenuTitle(Pc::LightBlue, Pc::LightCyan, "CorVane Mini File Menu", "Corvane File Menu");
  LocalLineBreak();
  CurrentAreaLine();
  HelpPromptLine();
}

void FileMenuKeyPrompt() {
  MarkLineStart();
  Pieces({{Pc::LightBlue, "   |     Press Key <", "     Press Key <"},
          {Pc::LightCyan, "C"},
          {Pc::LightBlue, ">..<"},
          {Pc::LightCyan, "S"},
          {Pc::LightBlue, ">..<"},
          {Pc::LightCyan, "R"},
          {Pc::LightBlue, ">..<"},
          {Pc::LightCyan, "?"},
          {Pc::LightBlue, ">... "}});
}

// The accepted key in white: for the caller on a line of its own, locally
// followed by a line end.
void EchoFileMenuKey(uint8_t key) {
  const char upper = static_cast<char>(UpperKey(key));
  SetLocalColor(Pc::White);
  if (Session.PortNumber != 0) {
    EmptyReceiveBuffer();
    CallerColor(Pc::White);
    SendDataToCaller(PadRight(std::string_view(&upper, 1), 80));
    SendToCaller("|");
  }
  ConsoleWriteChar(upper);
  ConsoleLineEnd();
}

// The keys both file menus share; C opens the dialogue on a different screen
// and R and ? lead to different menus.
MenuState ActOnFileMenuKey(uint8_t key, bool full) {
  switch (UpperKey(key)) {
    case 'C':
      EchoFileMenuKey(key);
      if (full) {
        ShowAreaList();
      } else {
        PromptAreaNumber();
      }
      return MenuState::MiniFileMenu;
    case 'S':
      EchoFileMenuKey(key);
      ListAreaFiles();
      return MenuState::MiniFileMenu;
    case 'R': EchoFileMenuKey(key); return full ? MenuState::MainMenu : MenuState::MiniMainMenu;
    case '?': EchoFileMenuKey(key); return MenuState::FileMenu;
    default:
      SendCharToCaller(kBell);
      EchoFileMenuKey(key);
      Both(Pc::Yellow, PadRight("Invalid Key Pressed", 80));
      return MenuState::MiniFileMenu;
  }
}

MenuState FileMenuPass(bool full) {
  if (full) {
    DrawFileMenuScreen();
  } else {
    DrawMiniFileMenu();
  }
  FileMenuKeyPrompt();
  EmptyReceiveBuffer();
  if (OutOfTime()) return MenuState::End;
  return ActOnFileMenuKey(WaitForMenuKey(), full);
}

}  // namespace

MenuState FileMenu() { return FileMenuPass(true); }

MenuState MiniFileMenu() { return FileMenuPass(false); }
