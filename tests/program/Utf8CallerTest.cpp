// The real door for a caller whose terminal speaks UTF-8: the same session
// on a line without and with `utf8` sends the same screens, one in CP437 and
// one in UTF-8 (with the rows, clears and background the line keeps), and
// what the caller types in UTF-8 reaches the door as CP437.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ConsoleCodec.h"
#include "platform/hardware/Utf8Line.h"
#include "support/HostDoor.h"
#include "support/Utf8.h"

namespace {

// Accented names and descriptions, shade blocks and a box line, in CP437.
const char kListing[] =
    "CAF\x90.ZIP      12,345  01-02-94  Caf\x82 cr\x8Ame \xB0\xB1\xB2\xDB\r\n"
    "\x8E\x99\x9A.TXT       1,024  03-04-95  \xC9\xCD\xCD\xBB Gr\x81\xE1"
    "e aus K\x94ln\r\n";

// What a utf8 line sends for a CP437 stream: the line itself, fed the
// bytes one by one as the UART shifts them out.
class Capture final : public Line {
 public:
  explicit Capture(std::string* sent) : sent_(sent) {}
  void ModemControl(uint8_t) override {}
  uint8_t StatusLines() override { return 0; }
  bool Receive(uint8_t*) override { return false; }
  bool CanSend() override { return true; }
  void Send(uint8_t byte) override { sent_->push_back(static_cast<char>(byte)); }

 private:
  std::string* sent_;
};

std::string AsUtf8LineSendsIt(const std::string& cp437) {
  std::string sent;
  Utf8Line line(std::make_unique<Capture>(&sent));
  for (char c : cp437) line.Send(static_cast<uint8_t>(c));
  line.Shutdown();
  return sent;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Utf8Caller, TheSameSessionComesOutInUtf8AndOtherwiseUnchanged) {
  HostDoor cp437(HostDoor::Line::kRawSocket);
  HostDoor utf8(HostDoor::Line::kRawSocket, " utf8");
  HostDoor* doors[] = {&cp437, &utf8};
  for (HostDoor* door : doors) {
    door->WriteFile("FILES/A/Sffiles.bbs", kListing);
    ASSERT_TRUE(door->Start()) << "no call to the door";
  }
  // Welcome, main menu, file menu, the listing, back, quit: each step on
  // both doors before the next, so that both run at the same time of day.
  struct Step {
    const char* waitFor;
    const char* keys;
  };
  const Step steps[] = {
      {"to continue !", "\r"}, {"Press Key, <", "L"}, {"Press Key <", "S"},
      {"to continue !", "\r"}, {"Press Key <", "R"},  {"Press Key, <", "Q"},
  };
  for (const Step& step : steps) {
    for (HostDoor* door : doors) {
      ASSERT_TRUE(door->WaitFor(step.waitFor)) << step.waitFor << ": " << door->seen();
      door->SendAfterPrompt(step.keys);
    }
  }
  for (HostDoor* door : doors) {
    ASSERT_TRUE(door->WaitForHangUp()) << door->seen();
    EXPECT_EQ(door->Wait(), 0) << door->Console();
  }

  std::u32string shown;
  ASSERT_TRUE(DecodeUtf8(utf8.seen(), &shown)) << "the utf8 line sent well-formed UTF-8";
  EXPECT_EQ(utf8.seen(), AsUtf8LineSendsIt(cp437.seen()));
  EXPECT_NE(utf8.seen().find("CAF\u00C9.ZIP"), std::string::npos)
      << "the listing was part of the session";
  EXPECT_NE(utf8.seen().find("Caf\u00E9 cr\u00E8me \u2591\u2592\u2593\u2588"), std::string::npos);
  EXPECT_NE(utf8.seen().find("\u2554\u2550\u2550\u2557 Gr\u00FC\u00DFe aus K\u00F6ln"),
            std::string::npos);
  const int clears = Count(cp437.seen(), "\x1b[2J");
  EXPECT_GT(clears, 0);
  EXPECT_EQ(Count(utf8.seen(), "\x1b[H\x1b[2J"), clears);
  EXPECT_EQ(Count(cp437.seen(), "\x1b[H"), 0)
      << "a line without utf8 sends its clear screens as ever";
}

TEST(Utf8Caller, TypedUtf8AndDeleteMakeTheUploadsDescription) {
  HostDoor door(HostDoor::Line::kTelnet, " utf8");
  door.WriteFile("DOOR/Bimodem.com",
                 std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n", true);
  door.WriteFile("DOOR/Standin.txt",
                 "file ../UPLOADS/NEWGAME.ZIP 3000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n");
  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("1.........10"))
      << "asked for the upload's description: " << door.seen();
  // An accented letter (CP437 has it, but the prompt takes only plain
  // characters), two Deletes, a smiley CP437 has no key for. The prompt
  // empties the receive buffer after each Backspace: the caller types on
  // once it has been echoed.
  door.SendAfterPrompt("Fresh caf\xC3\xA9 ol");
  door.SendAfterPrompt("\x7f");
  door.SendAfterPrompt("\x7f");
  door.SendAfterPrompt(
      "\xE2\x98\xBA"
      "beans\r");
  ASSERT_TRUE(door.WaitFor("Thanks for Sending")) << door.seen();
  // The first letter left out is told, once for the prompt, and what was
  // typed before it is shown again under the note.
  const std::string note = " Only plain ASCII letters are kept here, that key was left out.";
  const std::string seen = door.seen();
  EXPECT_EQ(Count(seen, note), 1) << seen;
  const std::size_t told = seen.find(note);
  ASSERT_NE(told, std::string::npos) << seen;
  EXPECT_NE(seen.find("Fresh caf", told), std::string::npos) << seen;
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  const std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
  EXPECT_NE(list.find("NEWGAME.ZIP     3,000  "), std::string::npos) << list;
  EXPECT_NE(list.find("  Fresh caf beans\r\n"), std::string::npos) << list;
}

TEST(Utf8Caller, AnAutoLineAsksTheTerminalFirstAndSpeaksWhatItAnswers) {
  const std::string probe = "\r\x1b[6n\xC3\xA9\x1b[6n";
  struct Case {
    const char* terminal;
    const char* answer;
    bool utf8;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", "\x1b[24;1R\x1b[24;2R", true},
      {"a CP437 terminal", "\x1b[24;1R\x1b[24;3R", false},
      {"a terminal that does not answer", "", false},
  };
  for (const Case& c : cases) {
    HostDoor door(HostDoor::Line::kRawSocket, " auto");
    ASSERT_TRUE(door.Start()) << "no call to the door";
    ASSERT_TRUE(door.WaitFor(probe)) << c.terminal << ": " << door.seen();
    EXPECT_EQ(door.seen().find(probe), 0u)
        << c.terminal << ": the question comes before anything else";
    door.Send(c.answer);
    ASSERT_TRUE(door.WaitFor("to continue !")) << c.terminal << ": " << door.seen();
    door.SendAfterPrompt("\r");
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << c.terminal << ": " << door.seen();
    door.SendAfterPrompt("Q");
    ASSERT_TRUE(door.WaitForHangUp()) << c.terminal << ": " << door.seen();
    EXPECT_EQ(door.Wait(), 0) << door.Console();

    const std::string screens = door.seen().substr(probe.size());
    std::u32string shown;
    EXPECT_EQ(DecodeUtf8(screens, &shown), c.utf8) << c.terminal;
    EXPECT_EQ(screens.find("\u2554\u2550") != std::string::npos, c.utf8)
        << c.terminal << ": box lines in UTF-8";
    EXPECT_EQ(screens.find("\xC9\xCD") != std::string::npos, !c.utf8)
        << c.terminal << ": box lines in CP437";
    // A terminal that answered is a VT-style one, CP437 or not: its clears
    // home the cursor, on black. One that did not gets today's bytes.
    const bool answered = *c.answer != '\0';
    EXPECT_EQ(screens.find("\x1b[H\x1b[2J") != std::string::npos, answered) << c.terminal;
    EXPECT_EQ(screens.find("40m") != std::string::npos, answered) << c.terminal;
  }
}

}  // namespace
