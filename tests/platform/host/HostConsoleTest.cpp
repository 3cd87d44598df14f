// The host console on a real pty and a real pipe, in a child process.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/host/HostMachine.h"

namespace {

// Everything the other side of fd gives within ms, or until it ends or
// the text appears.
std::string ReadFor(int fd, int ms, const std::string& until = "") {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    struct pollfd p = {fd, POLLIN, 0};
    // Polling in 10 ms slices lets the loop look at the deadline again even when nothing arrives.
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    // The search covers all that was gathered, so a text split between two reads is still found.
    if (!until.empty() && got.find(until) != std::string::npos) break;
  }
  return got;
}

// The child: shows a box corner, then each key as a number until 'q'.
[[noreturn]] void EchoKeys() {
  ConsoleStart(false);
  ConsoleSetColor(4);
  ConsoleWrite("\xC9 ready");
  ConsoleNormal();
  ConsoleLineEnd();
  for (;;) {
    while (!ConsoleKeyWaiting()) IdleYield();
    uint8_t key = ConsoleReadKey();
    if (key == 'q') break;
    ConsoleWrite("[" + std::to_string(key) + "]");
  }
  ConsoleWrite("end");
  PlatformExit(5);
}

// A child running EchoKeys on the slave side of a new pty, with the test at the master. The parent
// keeps its own slave descriptor open until destruction, so the terminal's mode can still be read
// after the child has ended.
struct PtyChild {
  int master = -1, slave = -1;
  pid_t pid = -1;
  void Start() {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(master);
      // A new session detaches the child from the terminal the tests were started on. Only
      // descriptors 0 and 1 become the pty; stderr stays the test's.
      setsid();
      dup2(slave, 0);
      dup2(slave, 1);
      EchoKeys();
    }
  }
  int Wait() {
    int status = 0;
    // Waits about 5 seconds in steps of 1 ms. If this loop reaps the child, the next waitpid
    // returns -1 rather than 0 and leaves status alone; 0 there means the child still runs and has
    // to be killed.
    for (int i = 0; i < 5000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(1000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return status;
  }
  ~PtyChild() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

}  // namespace

TEST(HostConsole, TerminalKeysArrivePcStyleAndTheModeIsPutBack) {
  PtyChild child;
  child.Start();
  std::string shown = ReadFor(child.master, 3000, "ready");
  // PC colour 4 is red, which is 31 in ANSI order, and the CP437 byte C9 is the corner U+2554.
  EXPECT_NE(shown.find("\x1b[31m\u2554 ready"), std::string::npos) << shown;
  struct termios during;
  ASSERT_EQ(tcgetattr(child.slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "raw while the door runs";

  // DEL arrives as backspace 8, cursor up as 0 then 72, Page Down as 0 then 81, and Enter as 13.
  // The final q ends the child's loop and is not echoed.
  const std::string typed = "a\x7f\x1b[A\x1b[6~\rq";
  ASSERT_EQ(write(child.master, typed.data(), typed.size()), ssize_t(typed.size()));
  shown = ReadFor(child.master, 3000, "end");
  EXPECT_NE(shown.find("[97][8][0][72][0][81][13]end"), std::string::npos) << shown;
  int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  struct termios after;
  ASSERT_EQ(tcgetattr(child.slave, &after), 0);
  EXPECT_NE(after.c_lflag & ICANON, 0u) << "the terminal's mode is back after the exit";
}

// SIGTERM, SIGHUP and SIGINT end the door through its own ending instead,
// which puts the terminal back too (see the real door's signal endings).
TEST(HostConsole, AnEndingSignalPutsTheTerminalBack) {
  for (int signal : {SIGQUIT, SIGABRT}) {
    PtyChild child;
    child.Start();
    // Seeing the text means ConsoleStart has run, so the signal cannot come before the mode was
    // changed.
    ReadFor(child.master, 3000, "ready");
    struct termios during;
    ASSERT_EQ(tcgetattr(child.slave, &during), 0);
    ASSERT_EQ(during.c_lflag & ICANON, 0u) << "raw before the signal";
    kill(child.pid, signal);
    int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
    struct termios after;
    ASSERT_EQ(tcgetattr(child.slave, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << strsignal(signal);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << strsignal(signal);
  }
}

TEST(HostConsole, PipedBytesAreKeysAndTheirEndMeansNoMoreKeys) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // With its own copy of the write end open, the child would never see the end of its input.
    close(in[1]);
    close(out[0]);
    ConsoleStart(false);
    std::string keys;
    // Idles until the input descriptor turns negative at the end of the pipe, at most 50 passes;
    // the keys already taken in are read afterwards.
    for (int pass = 0; pass < 50 && ConsoleInputFd() >= 0; ++pass) IdleYield();
    while (ConsoleKeyWaiting()) keys += std::to_string(ConsoleReadKey()) + ",";
    ConsoleWrite(keys + (ConsoleInputFd() < 0 ? "ended" : "open"));
    PlatformExit(0);
  }
  close(in[0]);
  close(out[1]);
  // On a pipe nothing is translated: the escape sequence stays 27, 91, 65 and DEL stays 127,
  // unlike on the pty.
  ASSERT_EQ(write(in[1], "\x1b[A\x7f", 4), 4);
  close(in[1]);
  // With no text to wait for, this returns when the child's exit closes the last write end, which
  // is why the parent closed its own copy.
  std::string shown = ReadFor(out[0], 5000);
  EXPECT_EQ(shown, "27,91,65,127,ended");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(out[0]);
}

TEST(HostClock, TheTimeOfDayHasHundredthsAndADelayWaitsItsTime) {
  TimeOfDay before = GetTimeOfDay();
  auto start = std::chrono::steady_clock::now();
  Delay(120);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(120));
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  TimeOfDay after = GetTimeOfDay();
  auto hundredths = [](const TimeOfDay& t) {
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  };
  // Adding a day of 8640000 hundredths keeps the difference right over midnight: from 23:59:59.95
  // (8639995) to 00:00:00.07 (7) gives 12.
  int passed = (hundredths(after) - hundredths(before) + 8640000) % 8640000;
  // The delay is 12 hundredths; one less is allowed for the clock's rounding.
  EXPECT_GE(passed, 11);
  EXPECT_LE(passed, 100);
  EXPECT_LT(before.hundredths, 100);
}
