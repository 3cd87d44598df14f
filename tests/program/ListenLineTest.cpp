// A listen line answers one caller: once the door has its call, a second
// caller to the same port is refused, not left connected to silence; the
// call is the door's and ends with it, Q included.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "support/HostDoor.h"

TEST(ListenLine, ASecondCallerIsRefusedOnceTheDoorHasItsCall) {
  HostDoor door(HostDoor::Line::kTelnet);
  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();

  int second = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(door.telnetPort()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(connect(second, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  close(second);

  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << "the first caller's call goes on: " << door.seen();
  door.SendAfterPrompt("Q");
  ASSERT_TRUE(door.WaitFor("Returning to Spitfire.BBS !")) << door.seen();
  EXPECT_TRUE(door.WaitForHangUp()) << "Q ends the listen line's call with the door";
  EXPECT_EQ(door.Wait(), 0) << door.Console();
}
