// The event log of Machine.cfg as the real binary writes it: one whole line
// an event, with the time, the node and the caller, from two nodes at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/LocalNode.h"

namespace {

// Welcome, a transfer, then back to the BBS from the short main menu.
constexpr const char* kTransferThenQuit = "\rB\r\r\r\rQ";

// A closing newline adds no empty last entry, so the count equals the lines written, and empty
// text gives no lines. A last line without its newline would still be counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(EventLog, TwoNodesWritingOneLogAtOnceLeaveEveryLineWhole) {
  LocalBbs bbs;
  // Enough records that the two sessions should overlap in the log. Each node then leaves 150
  // completed downloads, two odd endings, a start and an end: 154 events.
  constexpr int kRecords = 150;
  std::string script;
  for (int i = 0; i < kRecords; ++i) script += "record S ok C:\\FILES\\A\\GAMES.ZIP\n";
  script += "record R ok C:\\UPLOADS\\NOSUCH.ZIP\nrecord S A C:\\FILES\\A\\GAMES.ZIP\n";
  const std::string log = "log = " + bbs.root() + "/events.log\n";
  bbs.AddNode("NODE1", log, script, "ANN ONE");
  bbs.AddNode("NODE2", "log = ../events.log\n", script, "BOB TWO");  // relative: from the node

  // Both nodes are started before either is finished; finishing the first before starting the
  // second would leave nothing to interleave. Exit code and errors are read only after Finish.
  LocalBbs::Run one = bbs.Start("NODE1", {}, kTransferThenQuit);
  LocalBbs::Run two = bbs.Start("NODE2", {}, kTransferThenQuit);
  LocalBbs::Finish(one);
  LocalBbs::Finish(two);
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  ASSERT_EQ(two.exitCode, 0) << two.errors;

  // Four groups: time with its UTC offset, node path without spaces, quoted caller, event text.
  // regex_match must cover the whole line, so a fragment without the leading fields fails here,
  // and text spliced into an event fails the exact comparisons below.
  const std::regex shape(
      R"re((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d) (\S+) "([^"]*)" (.*))re");
  std::map<std::string, std::vector<std::string>> events;  // node -> its events in order
  for (const std::string& line : Lines(bbs.Read("events.log"))) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const std::string node = m[2];
    const std::string caller = m[3];
    // Any node other than NODE1 is held to BOB TWO here; a stray third node is caught by the count
    // of map keys below.
    EXPECT_EQ(caller, node == bbs.root() + "/NODE1" ? "ANN ONE" : "BOB TWO") << line;
    events[node].push_back(m[4]);
  }
  ASSERT_EQ(events.size(), 2u);
  for (const char* node : {"/NODE1", "/NODE2"}) {
    SCOPED_TRACE(node);
    const std::vector<std::string>& e = events[bbs.root() + node];
    // This must stop the test on a short list, since the indexing below is unchecked. Index 0 is
    // the start, 1 to 150 the downloads, 151 the missing upload, 152 the aborted download and 153
    // the end.
    ASSERT_EQ(e.size(), kRecords + 4u);
    EXPECT_EQ(e.front(), "start: local session");
    for (int i = 1; i <= kRecords; ++i)
      EXPECT_EQ(e[i], "download completed: C:\\FILES\\A\\GAMES.ZIP, 12345 bytes");
    EXPECT_EQ(e[kRecords + 1], "file not found: C:\\UPLOADS\\NOSUCH.ZIP (upload), not credited");
    EXPECT_EQ(e[kRecords + 2], "download aborted: C:\\FILES\\A\\GAMES.ZIP, 12345 bytes");
    EXPECT_EQ(e.back(), "end: returned to the BBS (exit code 0)");
  }
}

TEST(EventLog, UploadsSayWhereTheyAreListedAndEndingsTheirReason) {
  LocalBbs bbs;
  bbs.AddNode(
      "NODE1", "log = stderr\n",
      "file ../UPLOADS/NEW.ZIP 300\nrecord R ok C:\\UPLOADS\\NEW.ZIP A new file for the list\n"
      "file ../UPLOADS/SECRET.ZIP 200\nrecord R ok C:\\UPLOADS\\SECRET.ZIP \\For the sysop only\n");
  // With the log on stderr, run.errors holds the events, so both uploads are looked for there. The
  // leading backslash in the second description is what moves its listing from Sffiles.bbs to
  // Heysysop.log.
  LocalBbs::Run run = bbs.RunIn("NODE1", {}, kTransferThenQuit);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(
      run.errors.find("\"JOHN CALLER\" upload credited: C:\\UPLOADS\\NEW.ZIP, 300 bytes, listed in "
                      "C:\\UPLOADS\\Sffiles.bbs\n"),
      std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find(
                "upload credited: C:\\UPLOADS\\SECRET.ZIP, 200 bytes, listed for the sysop only in "
                "C:\\BBS\\Heysysop.log\n"),
            std::string::npos)
      << run.errors;

  // No log setting, no log.
  bbs.AddNode("NODE2");
  run = bbs.RunIn("NODE2", {}, "\rQ");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");

  // A run-time error is an event and the ending's reason.
  std::filesystem::remove_all(bbs.root() + "/BBS");
  // The folder is removed only now because the first session listed its sysop-only upload there.
  // No keys are needed, as the door ends before any prompt.
  run = bbs.RunIn("NODE1", {}, "");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.errors.find(
                "run-time error: Runtime error 3 at CheckDoorDirectories (C:\\BBS, on Linux " +
                bbs.root() + "/BBS).\n"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("\"JOHN CALLER\" end: run-time error 3 (exit code 3)\n"),
            std::string::npos)
      << run.errors;
}

TEST(EventLog, ASignalEndingIsToldAsWhatItWas) {
  LocalBbs bbs;
  bbs.AddNode("NODE1", "log = ../events.log\n");
  LocalBbs::Run run = bbs.Start("NODE1");  // no keys: the door waits at its first prompt
  // Polls every 10 ms, for about 20 seconds at most. A signal sent before the start event is in
  // the log could end the door with no session to tell of. If the time runs out, the line count
  // below fails.
  for (int i = 0;
       i < 2000 && bbs.Read("events.log").find("start: local session") == std::string::npos; ++i) {
    usleep(10000);
  }
  kill(run.pid, SIGTERM);
  LocalBbs::Finish(run);
  // 128 plus SIGTERM's 15.
  EXPECT_EQ(run.exitCode, 143);
  const std::vector<std::string> lines = Lines(bbs.Read("events.log"));
  // One start and one end; the assertion also guards lines[1].
  ASSERT_EQ(lines.size(), 2u) << bbs.Read("events.log");
  EXPECT_TRUE(lines[1].find("\"JOHN CALLER\" end: hang-up asked for by a signal (exit code 143)") !=
              std::string::npos)
      << lines[1];
}

TEST(EventLog, ALogThatCannotBeOpenedIsAMachineThatCannotStart) {
  LocalBbs bbs;
  bbs.AddNode("NODE1", "\nlog = /nonexistent/dir/events.log\n");
  LocalBbs::Run run = bbs.RunIn("NODE1");
  EXPECT_EQ(run.exitCode, 78);
  EXPECT_EQ(
      run.errors,
      "corvane: Machine.cfg line 3: log /nonexistent/dir/events.log cannot be opened for appending "
      "(No such file or directory)\n");
}

// The log is opened without waiting: a FIFO no one reads is refused at
// start-up, where its open would hold the door (and its node) for ever; a
// character device named on purpose is written to.
TEST(EventLog, AFifoAsTheLogIsRefusedAtOnceAndACharacterDeviceIsTaken) {
  struct Case {
    const char* what;
    std::string setting;
    int exitCode;
    std::string errors;  // LOG stands for the log's path
  };
  const Case cases[] = {
      {"a FIFO no one reads", "events.fifo", 78,
       "corvane: Machine.cfg line 3: log LOG cannot be opened for appending (is a FIFO, not a "
       "regular file or a character device)\n"},
      {"/dev/null", "/dev/null", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalBbs bbs;
    bbs.AddNode("NODE1", "\nlog = " + c.setting + "\n");
    ASSERT_EQ(mkfifo((bbs.root() + "/NODE1/events.fifo").c_str(), 0644), 0);
    LocalBbs::Run run = bbs.Start("NODE1", {}, "\rQ");
    ASSERT_TRUE(LocalBbs::FinishWithin(run, 10000)) << "held in the log's open";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    std::string errors = c.errors;
    if (errors.find("LOG") != std::string::npos)
      errors.replace(errors.find("LOG"), 3, bbs.root() + "/NODE1/" + c.setting);
    EXPECT_EQ(run.errors, errors);
  }
}

// Holds an fcntl lock on the whole of a file for as long as it lives, as
// another node appending to a shared log does for the moment of its line.
struct HeldLock {
  int fd;
  explicit HeldLock(const std::string& path)
      : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  }
  ~HeldLock() { close(fd); }
};

// Another process holding the log's lock no longer stalls the door: a
// line that cannot be written in time is left out and told once on
// stderr, the session goes on, and a signal ends the door at once.
TEST(EventLog, ALockHeldOnTheLogLeavesLinesOutTellsItOnceAndASignalEndsTheDoor) {
  LocalBbs bbs;
  bbs.AddNode("NODE1", "log = ../events.log\n");
  const std::string told = "corvane: event log " + bbs.root() +
                           "/NODE1/../events.log: a line was left out, another process holding "
                           "the log's lock past 2 seconds (told once)\n";
  {
    HeldLock other(bbs.root() + "/events.log");
    LocalBbs::Run run = bbs.Start("NODE1", {}, kTransferThenQuit);
    ASSERT_TRUE(LocalBbs::FinishWithin(run, 30000)) << "held by the log's lock";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, told);
  }
  EXPECT_EQ(bbs.Read("events.log"), "");
  {
    HeldLock other(bbs.root() + "/events.log");
    LocalBbs::Run run = bbs.Start("NODE1");  // no keys: the door waits at its first prompt
    usleep(300000);                          // in the wait for the start line's lock
    kill(run.pid, SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(LocalBbs::FinishWithin(run, 10000)) << "SIGTERM unheard in the lock's wait";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    EXPECT_EQ(run.exitCode, 143) << run.errors;
  }
  // With the lock free again every line is written.
  LocalBbs::Run run = bbs.RunIn("NODE1", {}, "\rQ");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(bbs.Read("events.log").find("end: returned to the BBS (exit code 0)"),
            std::string::npos)
      << bbs.Read("events.log");
}

}  // namespace
