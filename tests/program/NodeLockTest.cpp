// One door a node directory: the real binary started twice in one start
// directory, the second while the first holds the node (at a menu, and
// while its transfer program runs), and again after the first was killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HandStartedDoor.h"
#include "support/HostDoor.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Every file under root with its bytes and its change time: what a door
// that writes nothing leaves as it was.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    std::string key = fs::relative(entry.path(), root).string();
    std::string value =
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (entry.is_regular_file()) value += "\n" + FileBytes(entry.path());
    files[key] = value;
  }
  return files;
}

std::string ScratchDir() {
  TempPattern pattern("corvane-lock");
  return mkdtemp(pattern);
}

// The second door in dir: exit 75, one stderr line naming the directory,
// "node busy" to its caller, and the tree under root untouched.
void ExpectBusy(const std::string& root, const std::string& dir) {
  const std::string scratch = ScratchDir();
  const auto before = Snapshot(root);
  {
    HandStartedDoor second(dir, scratch + "/stderr.txt");
    EXPECT_EQ(second.Wait(), 75);
    EXPECT_TRUE(second.Hears("node busy\r\n", 2000)) << second.heard;
    EXPECT_EQ(second.heard, "node busy\r\n");
    EXPECT_EQ(FileBytes(second.errors),
              "corvane: " + dir + " is in use by another door (node busy)\n");
  }
  EXPECT_EQ(Snapshot(root), before) << "the busy door wrote nothing";
  fs::remove_all(scratch);
}

}  // namespace

TEST(NodeLock, ASecondDoorInTheDirectoryEndsBusyWhileTheFirstIsAtAMenuOrInATransfer) {
  HostDoor first(HostDoor::Line::kInheritedTelnet);
  first.ConsoleOnPty();
  // The transfer program notes the descriptors it was given, says it has
  // started and waits for the test to let it go.
  first.WriteFile("DOOR/Bimodem.com",
                  "#!/bin/sh\nls -l /proc/$$/fd > fds.txt\ntouch started\n"
                  "while [ ! -e go ]; do sleep 0.05; done\n",
                  true);
  const std::string dir = first.root() + "/DOOR";
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(first.WaitFor("to continue !")) << first.seen() << first.Console();
  SCOPED_TRACE("at the welcome screen");
  ExpectBusy(first.root(), dir);

  first.SendAfterPrompt("\r");
  ASSERT_TRUE(first.WaitFor("Press Key, <")) << first.seen();
  first.SendAfterPrompt("B");
  for (int i = 0; i < 2000 && !fs::exists(dir + "/started"); ++i) first.WaitFor("\x01never", 10);
  ASSERT_TRUE(fs::exists(dir + "/started")) << first.seen() << first.Console();
  {
    SCOPED_TRACE("while the transfer program runs");
    ExpectBusy(first.root(), dir);
  }
  EXPECT_EQ(FileBytes(dir + "/fds.txt").find("Corvane.lck"), std::string::npos)
      << "the transfer program got the lock's descriptor: " << FileBytes(dir + "/fds.txt");
  std::ofstream(dir + "/go").close();
  ASSERT_TRUE(first.WaitFor("Press Key, <")) << first.seen() << first.Console();
  first.SendAfterPrompt("Q");
  ASSERT_TRUE(first.WaitFor("Returning to Spitfire.BBS !")) << first.seen();
  EXPECT_EQ(first.Wait(), 0) << first.Console();
}

// fcntl locks die with their process: a door killed at a menu leaves the
// node free for the next caller.
TEST(NodeLock, AKilledDoorLeavesTheNodeFree) {
  HostDoor first(HostDoor::Line::kInheritedTelnet);
  first.ConsoleOnPty();
  const std::string dir = first.root() + "/DOOR";
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(first.WaitFor("to continue !")) << first.seen() << first.Console();
  ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
  EXPECT_EQ(first.Wait(), 128 + SIGKILL);

  const std::string scratch = ScratchDir();
  HandStartedDoor next(dir, scratch + "/stderr.txt");
  EXPECT_TRUE(next.Hears("to continue !")) << next.heard << FileBytes(next.errors);
  EXPECT_EQ(next.heard.find("node busy"), std::string::npos);
  fs::remove_all(scratch);
}

namespace {

// Whether a process holds the lock of the file the path names now.
pid_t LockHolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held ? lock.l_pid : 0;
}

// The first door of a test, its console on a pty, at its welcome screen.
::testing::AssertionResult AtTheWelcome(HostDoor& first) {
  first.ConsoleOnPty();
  if (!first.Start()) return ::testing::AssertionFailure() << "the door did not start";
  if (!first.WaitFor("to continue !"))
    return ::testing::AssertionFailure() << first.seen() << first.Console();
  return ::testing::AssertionSuccess();
}

}  // namespace

// The lock file removed, or a new file renamed over it, while a door holds
// it: the door takes the lock on what the path names now, and a second
// door still finds the node busy.
TEST(NodeLock, TheLockFollowsItsPathWhenTheFileIsRemovedOrReplaced) {
  struct Case {
    const char* what;
    void (*replace)(const std::string& lock);
  };
  const Case cases[] = {
      {"removed", [](const std::string& lock) { ASSERT_EQ(unlink(lock.c_str()), 0); }},
      {"renamed over",
       [](const std::string& lock) {
         std::ofstream(lock + ".new").close();
         ASSERT_EQ(rename((lock + ".new").c_str(), lock.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostDoor first(HostDoor::Line::kInheritedTelnet);
    ASSERT_TRUE(AtTheWelcome(first));
    const std::string dir = first.root() + "/DOOR";
    const std::string lock = dir + "/Corvane.lck";
    ASSERT_EQ(LockHolder(lock), first.pid());
    c.replace(lock);
    pid_t holder = 0;
    for (int i = 0; i < 500 && (holder = LockHolder(lock)) == 0; ++i) usleep(10000);
    EXPECT_EQ(holder, first.pid()) << "the door took the lock at the path again";
    ExpectBusy(first.root(), dir);
    EXPECT_EQ(first.Console().find("was removed or replaced"), std::string::npos)
        << first.Console();
    first.SendAfterPrompt("\r");
    ASSERT_TRUE(first.WaitFor("Press Key, <")) << first.seen();
    first.SendAfterPrompt("Q");
    EXPECT_EQ(first.Wait(), 0) << first.Console();
  }
}

// Where another process locked the file renamed over the lock before the
// door looked again, the door cannot have the node back: it says so once,
// and its session goes on.
TEST(NodeLock, ALockReplacedByOneAnotherProcessHoldsIsToldOnce) {
  HostDoor first(HostDoor::Line::kInheritedTelnet);
  ASSERT_TRUE(AtTheWelcome(first));
  const std::string lock = first.root() + "/DOOR/Corvane.lck";
  int other = open((lock + ".new").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(other, 0);
  struct flock held = {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(other, F_SETLK, &held), 0);
  ASSERT_EQ(rename((lock + ".new").c_str(), lock.c_str()), 0);
  const std::string told = "The node lock " + lock +
                           " was removed or replaced while this door ran, and another door "
                           "holds the new one.";
  // The console wraps the report at its 80th column.
  auto unwrapped = [&first] {
    std::string text = first.Console();
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
    return text;
  };
  for (int i = 0; i < 200 && unwrapped().find(told) == std::string::npos; ++i) {
    first.WaitFor("\x01never", 50);
  }
  first.WaitFor("\x01never", 2500);  // more looks at the path
  const std::string console = unwrapped();
  EXPECT_NE(console.find(told), std::string::npos) << console;
  EXPECT_EQ(console.find(told), console.rfind(told)) << "told once: " << console;
  first.SendAfterPrompt("\r");
  ASSERT_TRUE(first.WaitFor("Press Key, <")) << first.seen();
  first.SendAfterPrompt("Q");
  EXPECT_EQ(first.Wait(), 0) << first.Console();
  close(other);
}
