// The real door as a BBS runs it: build/corvane for one caller on a pty or
// on a loopback telnet call, the real clock and files, the stand-in as its
// Bimodem.com, and the sysop's console on a terminal of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/HostDoor.h"
#include "support/HostSession.h"

namespace {

using Line = HostDoor::Line;

std::string LineName(const ::testing::TestParamInfo<Line>& info) {
  return info.param == Line::kPty ? "Pty" : "Telnet";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The terminal modes a sysop's shell needs back: line editing, echo, signals,
// output processing, and the control characters.
void ExpectSameModes(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_EQ(after.c_cc[VINTR], before.c_cc[VINTR]);
}

class EndToEnd : public ::testing::TestWithParam<Line> {
 protected:
  EndToEnd() : door(GetParam()) {
    door.ConsoleOnPty();
    before = door.ConsoleModes();
  }

  void ToTheMainMenu() { ::ToTheMainMenu(door); }

  HostDoor door;
  termios before{};
};

TEST_P(EndToEnd, ACallerListsChangesAreaUploadsAndGoesBackToTheBbs) {
  door.UseStandIn("file ../UPLOADS/NEWGAME.ZIP 3000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n");
  ToTheMainMenu();
  ASSERT_NE(door.seen().find("JOHN CALLER"), std::string::npos)
      << "the welcome screen greets the caller";

  door.SendAfterPrompt("L");
  ASSERT_TRUE(door.WaitFor("Current File Area is ")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Games")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("S");
  ASSERT_TRUE(door.WaitFor("GAMES.ZIP")) << door.seen();
  ASSERT_TRUE(door.WaitFor("A game")) << door.seen();
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("CorVane Mini File Menu")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("C");
  ASSERT_TRUE(door.WaitFor("Type number of File Area & Press Enter !..")) << door.seen();
  door.SendAfterPrompt("2\r");
  ASSERT_TRUE(door.WaitFor("CorVane Mini File Menu")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Texts")) << "the new area is current: " << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("S");
  ASSERT_TRUE(door.WaitFor("Read me first")) << "the listing reads the new area: " << door.seen();
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("R");
  ASSERT_TRUE(door.WaitFor("CorVane Mini Main Menu")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();

  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Bimenu !")) << door.seen();
  ASSERT_TRUE(door.WaitFor("1.........10"))
      << "asked for the upload's description: " << door.seen();
  door.SendAfterPrompt("a fine new game\r");
  ASSERT_TRUE(door.WaitFor("Thanks for Sending")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  ASSERT_TRUE(door.WaitFor("Returning to Spitfire.BBS !")) << door.seen();
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  EXPECT_NE(door.ReadFile("DOOR/Standin.tail").find("/B 9600"), std::string::npos)
      << "the transfer program is told the caller's speed";
  std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
  EXPECT_NE(list.find("NEWGAME.ZIP     3,000  "), std::string::npos) << list;
  EXPECT_NE(list.find("  a fine new game\r\n"), std::string::npos) << list;
  EXPECT_EQ(Count(door.ReadFile("BBS/Callers.log"),
                  "        NEWGAME.ZIP  was successfully uploaded using Corvane\r\n"),
            1)
      << door.ReadFile("BBS/Callers.log");
  ExpectSameModes(before, door.ConsoleModes());
}

TEST_P(EndToEnd, GoodbyeAtTheMainMenuHangsUp) {
  door.WriteFile(
      "DOOR/Corvane.cfg",
      "Host BBS\r\nx\r\nC:\\BBS\r\nC:\\DOOR\r\nC:\\UPLOADS\r\nY\r\n3\r\nY\r\nN\r\nDOOR\r\n");
  ToTheMainMenu();
  door.SendAfterPrompt("G");
  ASSERT_TRUE(door.WaitFor("Thanks for using Corvane !")) << door.seen();
  EXPECT_TRUE(door.WaitForHangUp(10000))
      << "the door dropped DTR and ended the call"
      << door.Console().substr(door.Console().size() > 800 ? door.Console().size() - 800 : 0);
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  EXPECT_NE(
      door.ReadFile("BBS/Callers.log").find("        Logged Off Through Corvane Main Menu\r\n"),
      std::string::npos);
  ExpectSameModes(before, door.ConsoleModes());
}

TEST_P(EndToEnd, ACallerWhoHangsUpAtTheMainMenuIsLoggedAndTheDoorEndsWithZero) {
  ToTheMainMenu();
  door.SendAfterPrompt("");  // the menu is fully drawn and waits for a key
  door.HangUp();
  EXPECT_EQ(door.Wait(5000), 0) << door.Console();
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"),
            "        Caller Dropped Carrier While using Corvane\r\n");
  EXPECT_NE(door.Console().find("NO CARRIER, DOOR TERMINATED"), std::string::npos)
      << door.Console();
  ExpectSameModes(before, door.ConsoleModes());
}

INSTANTIATE_TEST_SUITE_P(Lines, EndToEnd, ::testing::Values(Line::kPty, Line::kTelnet), LineName);

}  // namespace
