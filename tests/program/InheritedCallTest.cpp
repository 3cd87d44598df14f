// An inherited telnet call: the door offers nothing on "fd 3", as a BBS
// that negotiated expects (its first bytes are its screens), and opens the
// negotiation itself on "fd 3 answer", as a listen line does.
#include <gtest/gtest.h>

#include <string>

#include "support/HostDoor.h"

TEST(InheritedCall, TheDoorOpensTheTelnetNegotiationOnlyWhenTheLineSaysAnswer) {
  const std::string opening =
      "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";  // WILL ECHO, WILL SGA, DO SGA
  struct Case {
    const char* words;
    bool opens;
  };
  for (const Case& c : {Case{"", false}, Case{" answer", true}}) {
    SCOPED_TRACE(std::string("com1 = fd 3") + c.words);
    HostDoor door(HostDoor::Line::kInheritedTelnet, c.words);
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
    if (c.opens) {
      EXPECT_EQ(door.seen().substr(0, opening.size()), opening);
    } else {
      EXPECT_EQ(door.seen().find('\xFF'), std::string::npos) << "no telnet command at all";
    }
    door.SendAfterPrompt("\r");
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    door.SendAfterPrompt("Q");
    EXPECT_EQ(door.Wait(), 0) << door.Console();
  }
}
