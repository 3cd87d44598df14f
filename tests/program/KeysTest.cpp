// The keys a caller's terminal and the sysop's keyboard send for arrows,
// Home, End, Delete and F1, on the real door: at the main menu, the area
// prompt and the description prompt. A caller's key sequence is one key
// (Delete a Backspace at the prompts, the others nothing; at a menu one
// "not an option" answer, as for any key it does not offer); the sysop's
// extended keys are never the letters their scan codes share a byte with.
// What is stored is only what was typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/HostDoor.h"

namespace {

struct Keys {
  const char* terminal;
  HostDoor::Line line;
  const char* lineWords;
  bool fromConsole;                // typed at the sysop's console, not by the caller
  std::vector<std::string> moves;  // arrows, Home, End, F1 and the like
  std::string del;                 // Delete
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Keys, ArrowsHomeEndDeleteAndF1PutNothingIntoWhatIsStored) {
  const Keys cases[] = {
      {"a caller on xterm",
       HostDoor::Line::kTelnet,
       " utf8",
       false,
       {"\x1b[D", "\x1b[A", "\x1b[H", "\x1b[F", "\x1bOP", "\x1bOD", "\x1b[1;5C", "\x1b[11~"},
       "\x1b[3~"},
      {"a caller on the Linux console",
       HostDoor::Line::kPty,
       "",
       false,
       {"\x1b[D", "\x1b[1~", "\x1b[4~", "\x1b[[A", "\x1b[[E"},
       "\x1b[3~"},
      {"the sysop on xterm",
       HostDoor::Line::kTelnet,
       " utf8",
       true,
       {"\x1b[D", "\x1b[H", "\x1b[F", "\x1bOP", "\x1bOH"},
       "\x1b[3~"},
      {"the sysop on the Linux console",
       HostDoor::Line::kPty,
       "",
       true,
       {"\x1b[D", "\x1b[1~", "\x1b[4~", "\x1b[[A", "\x1b[G"},
       "\x1b[3~"},
  };
  for (const Keys& c : cases) {
    SCOPED_TRACE(c.terminal);
    HostDoor door(c.line, c.lineWords);
    door.ConsoleOnPty();
    door.UseStandIn("file ../UPLOADS/NEWGAME.ZIP 3000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n");
    ASSERT_TRUE(door.Start()) << "no call to the door";
    auto type = [&](const std::string& keys) {
      door.WaitFor("\x01\x02never", 300);  // the door empties its ring once a prompt is drawn
      if (c.fromConsole) {
        door.ConsoleSend(keys);
      } else {
        door.Send(keys);
      }
    };
    auto moves = [&]() {
      for (const std::string& move : c.moves) type(move);
    };

    ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
    type("\r");
    // The main menu: Home is no "G", Left no "K"; the caller's sequences
    // each get the one answer any key the menu does not offer gets.
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    moves();
    type(c.del);
    type("L");
    ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
    const int answers = Count(door.seen(), "I do not Recall giving you that option");
    EXPECT_EQ(answers, c.fromConsole ? 0 : static_cast<int>(c.moves.size()) + 1);

    // The area prompt (the list, or the short prompt after a mini menu): 1,
    // the moves, Delete, 2 is area 2.
    type("C");
    ASSERT_TRUE(door.WaitFor("& Press Enter")) << door.seen();
    type("1");
    moves();
    type(c.del);
    type("2");
    type("\r");
    ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
    const std::size_t area = door.seen().rfind("Current File Area is ");
    ASSERT_NE(area, std::string::npos) << door.seen();
    EXPECT_NE(door.seen().substr(area, 40).find("Texts"), std::string::npos)
        << door.seen().substr(area, 40);
    EXPECT_EQ(door.seen().find("not a valid Area"), std::string::npos) << door.seen();
    type("R");

    // The description prompt: "Fresh!", Delete, the moves, " beans for all".
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    type("B");
    ASSERT_TRUE(door.WaitFor("1.........10")) << door.seen();
    type("Fresh!");
    type(c.del);
    moves();
    type(" beans for all");
    type("\r");
    ASSERT_TRUE(door.WaitFor("Thanks for Sending")) << door.seen();
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    type("Q");
    EXPECT_EQ(door.Wait(), 0) << door.Console();
    const std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
    EXPECT_NE(list.find("  Fresh beans for all\r\n"), std::string::npos) << list;
  }
}

// On a serial line, or a relayed or slow one, a key's sequence comes a byte
// at a time. At the menus it is still one key that gets the one answer and
// never acts: not Down (ESC [ B) as B, the transfer; not xterm's F2
// (ESC O Q) as Q, back to the BBS; not Right (ESC [ C) as C, the area
// dialogue; not F4 (ESC O S) as S, the listing; not the c that ends a
// terminal's Device Attributes answer as C.
TEST(Keys, AKeySplitOverReadsAtAMenuIsOneKeyThatNeverActs) {
  HostDoor door(HostDoor::Line::kPty);
  door.UseStandIn("file ../UPLOADS/NEWGAME.ZIP 3000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n");
  ASSERT_TRUE(door.Start()) << "no call to the door";
  auto byteByByte = [&](const std::string& keys) {
    door.WaitFor("\x01\x02never", 300);  // the door empties its ring once a prompt is drawn
    for (char key : keys) {
      door.Send(std::string(1, key));
      door.WaitFor("\x01\x02never", 60);
    }
  };
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  for (const char* key : {"\x1b[B", "\x1bOQ"}) byteByByte(key);
  door.SendAfterPrompt("L");
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  // A Device Attributes answer longer than any key's sequence is one key too.
  for (const char* key : {"\x1b[C", "\x1bOS", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}) {
    byteByByte(key);
  }
  door.SendAfterPrompt("R");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  const std::string& seen = door.seen();
  EXPECT_EQ(Count(seen, "I do not Recall giving you that option"), 2) << seen;
  EXPECT_EQ(Count(seen, "Invalid Key Pressed"), 3) << seen;
  EXPECT_EQ(seen.find("Updating Your Records"), std::string::npos) << "no transfer ran";
  EXPECT_EQ(seen.find("& Press Enter"), std::string::npos) << "no area dialogue";
  EXPECT_EQ(seen.find("A game"), std::string::npos) << "no listing";
}

}  // namespace
