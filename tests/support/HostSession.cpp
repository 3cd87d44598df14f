#include "support/HostSession.h"

#include <gtest/gtest.h>

#include <string_view>

const char* const kOneOfEach =
    "file ../UPLOADS/NEWGAME.ZIP 3000\n"
    "record R ok C:\\UPLOADS\\NEWGAME.ZIP A new game for the test\n"
    "file ../FILES/A/GAMES.ZIP 5000\n"
    "record S ok C:\\FILES\\A\\GAMES.ZIP\n";

std::string Plain(const std::string& seen) {
  std::string text;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == '\x1B' && i + 1 < seen.size() && seen[i + 1] == '[') {
      i += 2;
      while (i < seen.size() && !(seen[i] >= '@' && seen[i] <= '~')) ++i;
      continue;
    }
    text += seen[i];
  }
  return text;
}

void ToTheMainMenu(HostDoor& door, bool telnetBinary) {
  ASSERT_TRUE(door.Start()) << "no call to the door";
  if (telnetBinary) {
    door.Send(std::string_view("\xFF\xFB\x00\xFF\xFD\x00", 6));
    ASSERT_TRUE(door.WaitFor(std::string_view("\xFF\xFD\x00", 3)))
        << "the door takes the caller's binary";
    ASSERT_TRUE(door.WaitFor(std::string_view("\xFF\xFB\x00", 3))) << "the door sends in binary";
  }
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen() << door.Console();
}

void WholeSession(HostDoor& door, const std::string& name,
                  const std::function<void(HostDoor&)>& during) {
  door.UseStandIn(kOneOfEach);
  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor(", You have been on Cor-Vane ")) << door.seen() << door.Console();
  EXPECT_NE(Plain(door.seen()).find(name + ", You have been on Cor-Vane "), std::string::npos)
      << "the menus address the caller as " << name;
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("L");
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("S");
  ASSERT_TRUE(door.WaitFor("A game")) << "the listing: " << door.seen();
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("R");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  if (during) during(door);
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Updating Your Records")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen() << door.Console();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
}

// What the rig's BBS gets in its logs and lists from kOneOfEach.
void ExpectTheTransfersCredited(const HostDoor& door) {
  const std::string callers = door.ReadFile("BBS/Callers.log");
  EXPECT_NE(callers.find("NEWGAME.ZIP  was successfully uploaded using Corvane"), std::string::npos)
      << callers;
  EXPECT_NE(callers.find("GAMES.ZIP was successfully downloaded using Corvane"), std::string::npos)
      << callers;
  EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs").rfind("NEWGAME.ZIP     3,000  ", 0), 0u)
      << door.ReadFile("UPLOADS/Sffiles.bbs");
}
