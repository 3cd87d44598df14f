// A console nobody reads (a terminal whose reader stopped) does not hold
// the node: a signal ends the door within a moment, and a console that
// takes nothing for three minutes has what waits for it dropped while the
// session goes on. The real binary, its stdout (or its stderr) a pty the
// test never reads.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/HostDoor.h"
#include "support/LocalNode.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pty whose slave becomes the door's console; the test never reads it.
struct UnreadPty {
  int master = -1;
  int slave = -1;
  UnreadPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
      slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~UnreadPty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // Fills the pty as a reader that stopped long ago would have left it: the
  // kernel moves what was written on in the background, so it is full only
  // once a pause leaves it no room.
  void FillUp() const {
    const int flags = fcntl(slave, F_GETFL);
    fcntl(slave, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    for (bool took = true; took;) {
      took = false;
      while (write(slave, block.data(), block.size()) > 0) took = true;
      usleep(100000);
    }
    fcntl(slave, F_SETFL, flags);
  }
  // Waits until the pty holds bytes and has taken no more for half a
  // second: the console is full. False after ms.
  bool Full(int ms) const {
    int last = -1;
    auto steadySince = Clock::now();
    for (auto deadline = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < deadline;) {
      int queued = 0;
      ioctl(master, FIONREAD, &queued);
      if (queued != last) {
        last = queued;
        steadySince = Clock::now();
      } else if (queued > 0 && Clock::now() - steadySince > std::chrono::milliseconds(500)) {
        return true;
      }
      usleep(20000);
    }
    return false;
  }
};

// The welcome, three thousand keys the main menu answers with its "invalid
// key" text (over a megabyte of console), then back to the BBS.
std::string ManyKeysThenQuit() { return "\r" + std::string(3000, 'Z') + "Q"; }

TEST(UnreadConsole, ASignalEndsTheDoorWithinAMoment) {
  LocalBbs bbs;
  bbs.AddNode("NODE1");
  UnreadPty console;
  ASSERT_GE(console.slave, 0);
  bbs.ConsoleTo(console.slave);
  LocalBbs::Run run = bbs.Start("NODE1", {}, ManyKeysThenQuit());
  ASSERT_TRUE(console.Full(10000)) << "the console never filled";
  int status = 0;
  ASSERT_EQ(waitpid(run.pid, &status, WNOHANG), 0) << "the door ended before it was signalled";
  kill(run.pid, SIGTERM);
  const auto sent = Clock::now();
  ASSERT_TRUE(LocalBbs::FinishWithin(run, 10000)) << "SIGTERM unheard while the console is full";
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3));
  EXPECT_EQ(run.exitCode, 143) << run.errors;
}

TEST(UnreadConsole, AStderrNobodyReadsLetsASignalEndTheDoorWithinAMoment) {
  LocalBbs bbs;
  bbs.AddNode("NODE1", "log = stderr\n");
  UnreadPty errors;
  ASSERT_GE(errors.slave, 0);
  bbs.ErrorsTo(errors.slave);
  // No keys: the door waits at its welcome. Once it is there, its stderr
  // is full, so the lines its ending writes there find no room.
  LocalBbs::Run run = bbs.Start("NODE1");
  bool welcomed = false;
  for (int tries = 0; tries < 500 && !welcomed; ++tries) {
    welcomed = bbs.Read("NODE1/stdout.txt").find("to continue !") != std::string::npos;
    if (!welcomed) usleep(10000);
  }
  ASSERT_TRUE(welcomed) << bbs.Read("NODE1/stdout.txt");
  errors.FillUp();
  kill(run.pid, SIGTERM);
  const auto sent = Clock::now();
  ASSERT_TRUE(LocalBbs::FinishWithin(run, 10000)) << "SIGTERM unheard while stderr is full";
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3));
  EXPECT_EQ(run.exitCode, 143);
}

TEST(UnreadConsole, AConsoleThatTakesNothingForThreeMinutesIsDroppedAndTheSessionGoesOn) {
  if (!HaveTool("faketime")) GTEST_SKIP() << "faketime is not installed";
  constexpr int kRate = 60;
  LocalBbs bbs;
  bbs.AddNode("NODE1");
  const char* asan = std::getenv("ASAN_OPTIONS");
  bbs.RunUnder({"env",
                std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                    "verify_asan_link_order=0",
                "faketime", "-f", "+0 x" + std::to_string(kRate)});
  UnreadPty console;
  ASSERT_GE(console.slave, 0);
  bbs.ConsoleTo(console.slave);
  const auto started = Clock::now();
  LocalBbs::Run run = bbs.Start("NODE1", {}, ManyKeysThenQuit());
  ASSERT_TRUE(LocalBbs::FinishWithin(run, 60000)) << "held by the console";
  const double doorSeconds = std::chrono::duration<double>(Clock::now() - started).count() * kRate;
  // Every key was taken, the last one (Q) back to the BBS.
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_GE(doorSeconds, 180) << "dropped before the console had taken nothing for 3 minutes";
}

}  // namespace
