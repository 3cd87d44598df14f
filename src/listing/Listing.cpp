#include "listing/Listing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Console.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/DoorDirs.h"
#include "session/SessionState.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"

using namespace screen;

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr int64_t kPageLines = 23;

// Lines 1 to 7 and every later odd line in yellow, the later even lines in green.
ColorIndex ListingLineColor(int64_t lineNumber) {
  return lineNumber <= 7 || lineNumber % 2 == 1 ? Pc::Yellow : Pc::Green;
}

}  // namespace

void ShowListingPrompt() {
  MarkLineStart();
  Text255 last("> to quit the listing !");
  last += Blanks(15);
  Pieces({{Pc::White, "Press <"},
          {Pc::LightRed, "ENTER"},
          {Pc::White, "> to continue the listing <"},
          {Pc::LightRed, " Q "},
          {Pc::White, last}});
  SendCharToCaller(kEnter);
}

uint8_t WaitListingKey() {
  for (;;) {
    ShowListingPrompt();
    EmptyReceiveBuffer();
    const uint8_t key = WaitForKey();
    if (key == kEnter || key == 'Q' || key == 'q') return key;
  }
}

void ListAreaFiles() {
  SendCharToCaller(kEnter);
  if (Session.PortNumber != 0) CheckCarrier();
  uint8_t lastKey = kEnter;
  int64_t lineCount = 0;
  int64_t pageEnd = kPageLines;
  EmptyReceiveBuffer();

  // The platform ignores a path's trailing blanks as DOS does; an area path
  // of blanks alone lists the door's own directory.
  ChangeToDir(TrimRight(Session.CurrentArea.AreaPath), "ListAreaFiles");
  DosTextReader list;
  CheckDos(list.Open("Sffiles.bbs"), "ListAreaFiles", "Sffiles.bbs");
  char line[kLineWidth];
  while (!list.Eof()) {
    if (lastKey == kEnter) {
      ++lineCount;
      const ColorIndex color = ListingLineColor(lineCount);
      SetColor(color);
      std::size_t length = 0;
      CheckDos(list.ReadLine(line, kLineWidth, &length), "ListAreaFiles", "Sffiles.bbs");
      const Text255 shown = PadRight(std::string_view(line, length), kLineWidth);
      if (Session.PortNumber != 0) SendDataToCaller(shown);
      ConsoleWrite(shown);
      if (lineCount == pageEnd) {
        lastKey = WaitListingKey();
        pageEnd += kPageLines;
      }
    } else {
      // After Q the rest is read and dropped, never shown.
      CheckDos(list.SkipRest(), "ListAreaFiles", "Sffiles.bbs");
    }
  }
  DrainOutput();
  CheckDos(list.Close(), "ListAreaFiles", "Sffiles.bbs");
  ChangeToDoorDir("ListAreaFiles");

  LocalLineBreak();
  CallerLineFeed();
  WaitForEnter();
}
