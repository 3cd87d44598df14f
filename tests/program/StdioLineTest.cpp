// com1 = stdio: the caller on the door's stdin and stdout, a pty or a
// socket the host made, and the console on stderr. A whole session runs on
// it, the console's text never reaches the caller, and a caller who hangs
// up ends the door as on any line.
#include <gtest/gtest.h>

#include <string>

#include "support/HostDoor.h"
#include "support/HostSession.h"

namespace {

struct StdioCase {
  HostDoor::Line line;
  const char* name;
};

class StdioLine : public ::testing::TestWithParam<StdioCase> {};

TEST_P(StdioLine, AWholeSessionWithTheConsoleOnStderr) {
  HostDoor door(GetParam().line);
  WholeSession(door, "John");
  ExpectTheTransfersCredited(door);
  EXPECT_NE(door.Console().find("Working, Please wait a Second!"), std::string::npos)
      << door.Console();
  EXPECT_NE(door.Console().find("User:      JOHN CALLER"), std::string::npos) << door.Console();
  EXPECT_EQ(door.seen().find("Working, Please wait"), std::string::npos)
      << "the console is not the caller's";
}

TEST_P(StdioLine, ACallerWhoHangsUpEndsTheDoorAsALostCarrier) {
  HostDoor door(GetParam().line);
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("");  // the menu is fully drawn and waits for a key
  door.HangUp();
  const int code = door.Wait(8000);
  // The pty here is not the door's controlling terminal (a host's that is
  // also sends SIGHUP: exit code 129, the same dropped carrier).
  EXPECT_EQ(code, 0) << door.Console();
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"),
            "        Caller Dropped Carrier While using Corvane\r\n");
  EXPECT_NE(door.Console().find("NO CARRIER, DOOR TERMINATED"), std::string::npos)
      << door.Console();
}

INSTANTIATE_TEST_SUITE_P(Lines, StdioLine,
                         ::testing::Values(StdioCase{HostDoor::Line::kStdioPty, "Pty"},
                                           StdioCase{HostDoor::Line::kStdioSocket, "Socket"}),
                         [](const ::testing::TestParamInfo<StdioCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
