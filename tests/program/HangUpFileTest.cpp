// A host that relays the caller's socket keeps the call when the door lets
// go of its end: with "hangup file" in Machine.cfg, the door's hang-ups (G,
// the automatic log-off after a transfer) create that file for the host,
// and a return to the BBS (Q) does not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/HostDoor.h"

TEST(HangUpFile, TheDoorsHangUpsCreateTheFileAReturnToTheBbsDoesNot) {
  struct Case {
    const char* key;   // at the main menu
    bool autoLogOff;   // then Y to the automatic log-off, and its 30 seconds
    const char* last;  // what the caller sees last before the door ends
    bool created;
  };
  const Case cases[] = {
      {"G", false, "Thanks for using Corvane !", true},
      {"Q", false, "Returning to Spitfire", false},
      {"B", true, "AUTOMATIC LOG OFF IN 30", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    HostDoor door(HostDoor::Line::kInheritedTelnet);
    door.UseStandIn("");  // a transfer of nothing
    // Relative to the door's directory: the node directory of the host.
    door.WriteFile("DOOR/Machine.cfg",
                   "drive C = " + door.root() + "\ncom1 = fd 3\nhangup file = hangup.now\n");
    door.WriteFile(
        "DOOR/Corvane.cfg",
        "Host BBS\r\nx\r\nC:\\BBS\r\nC:\\DOOR\r\nC:\\UPLOADS\r\nY\r\n3\r\nY\r\nN\r\nDOOR\r\n");
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
    door.SendAfterPrompt("\r");
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    door.SendAfterPrompt(c.key);
    if (c.autoLogOff) {
      ASSERT_TRUE(door.WaitFor("(Y/N)")) << door.seen();
      door.SendAfterPrompt("Y");
    }
    ASSERT_TRUE(door.WaitFor(c.last)) << door.seen();
    EXPECT_FALSE(c.autoLogOff && std::filesystem::exists(door.root() + "/DOOR/hangup.now"))
        << "made before the countdown ended";
    EXPECT_EQ(door.Wait(c.autoLogOff ? 60000 : HostDoor::kPatienceMs), 0) << door.Console();
    EXPECT_EQ(std::filesystem::exists(door.root() + "/DOOR/hangup.now"), c.created);
  }
}

// The hang-up file is opened without waiting: a FIFO no one reads in its
// place is told on stderr and in the event log, and G still ends the door,
// where the open would otherwise hold it (and the node) for ever.
TEST(HangUpFile, AFifoInItsPlaceIsToldAndTheDoorStillEnds) {
  HostDoor door(HostDoor::Line::kInheritedTelnet);
  door.WriteFile(
      "DOOR/Machine.cfg",
      "drive C = " + door.root() + "\ncom1 = fd 3\nhangup file = hangup.now\nlog = events.log\n");
  door.WriteFile(
      "DOOR/Corvane.cfg",
      "Host BBS\r\nx\r\nC:\\BBS\r\nC:\\DOOR\r\nC:\\UPLOADS\r\nY\r\n3\r\nY\r\nN\r\nDOOR\r\n");
  const std::string fifo = door.root() + "/DOOR/hangup.now";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("G");
  ASSERT_TRUE(door.WaitFor("Thanks for using Corvane !")) << door.seen();
  const int code = door.Wait(10000);
  if (code < 0) kill(door.pid(), SIGKILL);
  EXPECT_EQ(code, 0) << "held in the hang-up file's open";
  const std::string told =
      "hangup file " + fifo +
      " cannot be created: is a FIFO, not a regular file or a character device";
  EXPECT_NE(door.Console().find("corvane: " + told + "\n"), std::string::npos) << door.Console();
  EXPECT_NE(door.ReadFile("DOOR/events.log").find("\"JOHN CALLER\" " + told + "\n"),
            std::string::npos)
      << door.ReadFile("DOOR/events.log");
}
