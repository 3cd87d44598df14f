// A host that relays the caller's socket keeps the call when the door lets
// go of its end: with "hangup file" in Machine.cfg, the door's hang-up (G)
// creates that file for the host, and a return to the BBS (Q) does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/HostDoor.h"

TEST(HangUpFile, TheDoorsHangUpCreatesTheFileAReturnToTheBbsDoesNot) {
  struct Case {
    const char* key;
    const char* last;  // what the caller sees last
    bool created;
  };
  for (const Case& c : {Case{"G", "Thanks for using Corvane !", true}, Case{"Q", "Returning to Spitfire", false}}) {
    SCOPED_TRACE(c.key);
    HostDoor door(HostDoor::Line::kInheritedTelnet);
    // Relative to the door's directory: the node directory of the host.
    door.WriteFile("DOOR/Machine.cfg", "drive C = " + door.root() + "\ncom1 = fd 3\nhangup file = hangup.now\n");
    door.WriteFile("DOOR/Corvane.cfg",
                   "Host BBS\r\nx\r\nC:\\BBS\r\nC:\\DOOR\r\nC:\\UPLOADS\r\nY\r\n3\r\nY\r\nN\r\nDOOR\r\n");
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
    door.SendAfterPrompt("\r");
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    EXPECT_FALSE(std::filesystem::exists(door.root() + "/DOOR/hangup.now")) << "made before the hang-up";
    door.SendAfterPrompt(c.key);
    ASSERT_TRUE(door.WaitFor(c.last)) << door.seen();
    EXPECT_EQ(door.Wait(), 0) << door.Console();
    EXPECT_EQ(std::filesystem::exists(door.root() + "/DOOR/hangup.now"), c.created);
  }
}
