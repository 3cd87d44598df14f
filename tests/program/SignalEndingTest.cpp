// SIGTERM, SIGHUP and SIGINT end the real door as a dropped carrier does,
// wherever it is: at a menu, in a listing, during a transfer and during
// the transfer-log pass. Each writes the caller-log line and the console
// line, ends the transfer program's whole group, writes back what the log
// pass credited, puts the caller's line back as it found it, leaves no
// temporary file, and exits with 128 + the signal's number.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Exec.h"
#include "support/HostDoor.h"

namespace {

using Line = HostDoor::Line;

const char kDroppedCarrier[] = "        Caller Dropped Carrier While using Corvane\r\n";

// Names starting with a dot in a directory: a replacement left half-way.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name[0] == '.') names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

pid_t ReadPid(HostDoor& door, const std::string& file) {
  for (int tries = 0; tries < 200; ++tries) {
    const std::string text = door.ReadFile(file);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::atoi(text.c_str()));
    door.WaitFor("\x01\x02never", 50);
  }
  return 0;
}

// The caller's pty as the door found it and as it left it.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// One run: the door brought to a place, then ended there by a signal or a key.
struct Ending {
  int signal;       // 0: the key
  const char* key;  // the menu key that ends it when no signal does
  int exitCode;
  std::string callersLog;
};

struct Place {
  const char* name;
  // Brings the door there; false when it did not get there.
  bool (*reach)(HostDoor& door);
};

bool ToMenu(HostDoor& door) {
  if (!door.Start() || !door.WaitFor("to continue !")) return false;
  door.SendAfterPrompt("\r");
  return door.WaitFor("Press Key, <");
}

bool InListing(HostDoor& door) {
  std::string list;
  for (int i = 0; i < 40; ++i)
    list += "GAME" + std::to_string(i) + ".ZIP     12,345  01-02-94  A game\r\n";
  door.WriteFile("FILES/A/Sffiles.bbs", list);
  if (!ToMenu(door)) return false;
  door.SendAfterPrompt("L");
  if (!door.WaitFor("Press Key <")) return false;
  door.SendAfterPrompt("S");
  return door.WaitFor("to quit the listing !");
}

bool InTransfer(HostDoor& door) {
  door.WriteFile("DOOR/Bimodem.com",
                 "#!/bin/sh\n"
                 "trap '' HUP\n"
                 "sleep 1000 &\n"
                 "echo $! > sleeper.pid\n"
                 "echo $$ > program.pid\n"
                 "while :; do sleep 1; done\n",
                 true);
  if (!ToMenu(door)) return false;
  door.SendAfterPrompt("B");
  return door.WaitFor("Bimenu !") && ReadPid(door, "DOOR/program.pid") > 0;
}

// Two uploads: the first described and credited, the second without a
// description, so the pass waits for the caller to give one.
bool InLogPass(HostDoor& door) {
  door.UseStandIn(
      "file ../UPLOADS/ONE.ZIP 1000\n"
      "file ../UPLOADS/TWO.ZIP 2000\n"
      "record R ok C:\\UPLOADS\\ONE.ZIP The first upload, described\n"
      "record R ok C:\\UPLOADS\\TWO.ZIP\n");
  if (!ToMenu(door)) return false;
  door.SendAfterPrompt("B");
  return door.WaitFor("Your File Description for ") && door.WaitFor("TWO.ZIP");
}

class SignalEnding : public ::testing::TestWithParam<Place> {};

TEST_P(SignalEnding, EndsAsADroppedCarrier) {
  const std::vector<Ending> endings = {
      {SIGTERM, "", 128 + SIGTERM, kDroppedCarrier},
      {SIGHUP, "", 128 + SIGHUP, kDroppedCarrier},
      {SIGINT, "", 128 + SIGINT, kDroppedCarrier},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(strsignal(ending.signal));
    HostDoor door(Line::kPty);
    door.WriteFile("DOOR/Corvane.cfg", DosLines({"Host BBS", "x", "C:\\BBS", "C:\\DOOR",
                                                 "C:\\UPLOADS", "Y", "3", "N", "N", "DOOR"}));
    termios before{};
    ASSERT_EQ(tcgetattr(door.callerFd(), &before), 0);
    ASSERT_TRUE(GetParam().reach(door)) << door.seen() << door.Console();
    const bool transfer = GetParam().reach == InTransfer;
    const pid_t program = transfer ? ReadPid(door, "DOOR/program.pid") : 0;
    const pid_t sleeper = transfer ? ReadPid(door, "DOOR/sleeper.pid") : 0;

    kill(door.pid(), ending.signal);
    const int code = door.Wait();
    EXPECT_EQ(code, ending.exitCode) << door.Console();
    const std::string log = door.ReadFile("BBS/Callers.log");
    ASSERT_GE(log.size(), ending.callersLog.size()) << log;
    EXPECT_EQ(log.substr(log.size() - ending.callersLog.size()), ending.callersLog) << log;
    EXPECT_NE(door.Console().find("NO CARRIER, DOOR TERMINATED"), std::string::npos)
        << door.Console();
    termios after{};
    ASSERT_EQ(tcgetattr(door.callerFd(), &after), 0);
    EXPECT_TRUE(SameModes(before, after)) << "the caller's line is left in the door's modes";
    EXPECT_TRUE(HiddenFiles(door.root() + "/DOOR").empty());
    if (transfer) {
      EXPECT_TRUE(ProcessGone(program)) << "the transfer program outlived the door";
      EXPECT_TRUE(ProcessGone(sleeper)) << "a child of the transfer program outlived the door";
      kill(program, SIGKILL);
      kill(sleeper, SIGKILL);
    }
    if (GetParam().reach == InLogPass) {
      // The first upload was credited before the signal, and goes back to the BBS.
      EXPECT_NE(door.ReadFile("UPLOADS/Sffiles.bbs").find("ONE.ZIP"), std::string::npos);
      EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs").find("TWO.ZIP"), std::string::npos);
      EXPECT_NE(door.ReadFile("DOOR/SFDOORS.DAT").find("\r\n20\r\n6\r\n1\r\n"), std::string::npos)
          << door.ReadFile("DOOR/SFDOORS.DAT");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, SignalEnding,
                         ::testing::Values(Place{"Menu", ToMenu}, Place{"Listing", InListing},
                                           Place{"Transfer", InTransfer},
                                           Place{"LogPass", InLogPass}),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           return std::string(info.param.name);
                         });

// The caller's tty is put back after every ending a handler sees: the
// menu's Q and G, and the three signals (above, at each place).
TEST(SignalEnding, TheCallersTtyIsPutBackAfterQAndG) {
  const Ending endings[] = {
      {0, "Q", 0, ""},
      {0, "G", 0, "        Logged Off Through Corvane Main Menu\r\n"},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.key);
    HostDoor door(Line::kPty);
    door.WriteFile("DOOR/Corvane.cfg", DosLines({"Host BBS", "x", "C:\\BBS", "C:\\DOOR",
                                                 "C:\\UPLOADS", "Y", "3", "Y", "N", "DOOR"}));
    termios before{};
    ASSERT_EQ(tcgetattr(door.callerFd(), &before), 0);
    ASSERT_TRUE(ToMenu(door)) << door.seen();
    door.SendAfterPrompt(ending.key);
    EXPECT_EQ(door.Wait(), ending.exitCode) << door.Console();
    EXPECT_EQ(door.ReadFile("BBS/Callers.log"), ending.callersLog);
    termios after{};
    ASSERT_EQ(tcgetattr(door.callerFd(), &after), 0);
    EXPECT_TRUE(SameModes(before, after));
  }
}

// A local session (the sysop at the console, no caller on a line) ends so too.
TEST(SignalEnding, ALocalSessionEndsAsADroppedCarrier) {
  HostDoor door(Line::kPty);
  door.WriteFile("DOOR/SFDOORS.DAT", DosLines(Changed(kRigCaller, {{5, "0"}, {6, "0"}})));
  door.ConsoleOnPty();
  const termios before = door.ConsoleModes();
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitForConsole("to continue !")) << door.Console();
  kill(door.pid(), SIGTERM);
  EXPECT_EQ(door.Wait(), 128 + SIGTERM) << door.Console();
  EXPECT_TRUE(SameModes(before, door.ConsoleModes())) << "the sysop's terminal is put back";
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"), kDroppedCarrier);
  EXPECT_NE(door.Console().find("NO CARRIER, DOOR TERMINATED"), std::string::npos)
      << door.Console();
}

// A signal while the door writes back a large door information file: the
// write-back finishes, the door ends after it, and no temporary file stays.
TEST(SignalEnding, DuringTheWriteBackOfALargeDropFileLeavesItWholeAndNoTemporaryFile) {
  std::string info = DosLines(kRigCaller);
  const std::string extra(100, 'x');
  for (int i = 0; i < 400000; ++i) info += extra + "\r\n";  // 40 MB after line 30
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    HostDoor door(Line::kPty);
    door.WriteFile("DOOR/SFDOORS.DAT", info);
    door.WriteFile("FILES/A/GAMES.ZIP", std::string(500, 'g'));
    door.UseStandIn("record S ok C:\\FILES\\A\\GAMES.ZIP\n");
    ASSERT_TRUE(ToMenu(door)) << door.seen();
    door.SendAfterPrompt("B");
    // The signal comes once the replacement is being written.
    bool writing = false;
    const auto start = std::chrono::steady_clock::now();
    while (!writing && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      for (const std::string& name : HiddenFiles(door.root() + "/DOOR")) {
        if (name.rfind(".SFDOORS.DAT.", 0) == 0) writing = true;
      }
      if (!writing) usleep(200);
    }
    ASSERT_TRUE(writing) << "the write-back was not seen";
    kill(door.pid(), signal);
    EXPECT_EQ(door.Wait(), 128 + signal) << door.Console();
    EXPECT_TRUE(HiddenFiles(door.root() + "/DOOR").empty());
    const std::string back = door.ReadFile("DOOR/SFDOORS.DAT");
    EXPECT_EQ(back.size(), info.size() + 2) << "line 28 raised by the 500 bytes downloaded";
    EXPECT_NE(back.find("\r\n20\r\n5\r\n2\r\n"), std::string::npos) << "the download is credited";
    EXPECT_EQ(back.substr(back.size() - 1000), info.substr(info.size() - 1000));
  }
}

}  // namespace
