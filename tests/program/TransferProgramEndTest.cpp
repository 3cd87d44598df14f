// The transfer program ends with the call, on the real door and every kind
// of line: a caller who hangs up, a program that runs past the caller's
// time, and a telnet caller who takes nothing end the program's whole
// process group (what it started included), and nothing it started
// outlives it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Exec.h"
#include "support/HostDoor.h"

namespace {

using Line = HostDoor::Line;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The processes the door's transfer program names in pid files: each is
// ended by its id when the test ends, whatever happened.
struct ProgramPids {
  std::vector<pid_t> pids;
  ~ProgramPids() {
    for (pid_t pid : pids) kill(pid, SIGKILL);
  }
  // Waits until the file holds a process id; false after the time.
  bool Read(HostDoor& door, const std::string& file, pid_t* pid) {
    for (int tries = 0; tries < 200; ++tries) {
      std::string text = door.ReadFile(file);
      if (!text.empty() && text.back() == '\n') {
        *pid = static_cast<pid_t>(std::atoi(text.c_str()));
        pids.push_back(*pid);
        return *pid > 0;
      }
      door.WaitFor("\x01\x02never", 50);
    }
    return false;
  }
  bool AllGone() const {
    for (pid_t pid : pids) {
      if (!ProcessGone(pid)) return false;
    }
    return true;
  }
};

// A program that ignores the hang-up and has a child of its own that does too.
const char kStubbornProgram[] =
    "#!/bin/sh\n"
    "trap '' HUP\n"
    "sleep 1000 &\n"
    "echo $! > sleeper.pid\n"
    "echo $$ > program.pid\n"
    "while :; do sleep 1; done\n";

bool ToTheTransfer(HostDoor& door) {
  if (!door.Start() || !door.WaitFor("to continue !")) return false;
  door.SendAfterPrompt("\r");
  if (!door.WaitFor("Press Key, <")) return false;
  door.SendAfterPrompt("B");
  return door.WaitFor("Bimenu !");
}

struct LineCase {
  Line line;
  const char* name;
};

class TransferProgramEnd : public ::testing::TestWithParam<LineCase> {};

TEST_P(TransferProgramEnd, ACallerWhoHangsUpEndsTheProgramAndAllItStartedWithinTenSeconds) {
  HostDoor door(GetParam().line);
  door.WriteFile("DOOR/Bimodem.com", kStubbornProgram, true);
  ProgramPids running;
  ASSERT_TRUE(ToTheTransfer(door)) << door.seen() << door.Console();
  pid_t sleeper = 0, program = 0;
  ASSERT_TRUE(running.Read(door, "DOOR/sleeper.pid", &sleeper));
  ASSERT_TRUE(running.Read(door, "DOOR/program.pid", &program));

  door.HangUp();
  const auto hungUp = Clock::now();
  while (!running.AllGone() && SecondsSince(hungUp) < 15) usleep(20000);
  const double took = SecondsSince(hungUp);
  EXPECT_TRUE(ProcessGone(program)) << "the program outlived the call";
  EXPECT_TRUE(ProcessGone(sleeper)) << "a child of the program outlived the call";
  EXPECT_LT(took, 10.0);
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"),
            "        Caller Dropped Carrier While using Corvane\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, TransferProgramEnd,
                         ::testing::Values(LineCase{Line::kPty, "Pty"},
                                           LineCase{Line::kRawSocket, "RawSocket"},
                                           LineCase{Line::kTelnet, "Telnet"},
                                           LineCase{Line::kInheritedTelnet, "InheritedDescriptor"}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TransferProgramEnd, WhatAProgramLeftRunningWhenItEndedIsEndedBeforeTheDoorGoesOn) {
  struct Case {
    const char* what;
    const char* start;  // starts the sleeper and notes its id in sleeper.pid
  };
  const Case cases[] = {
      {"a child in its group", "sleep 1000 &\necho $! > sleeper.pid\n"},
      // A new session leaves the group; the door is still its reaper.
      {"a child that left the group with setsid",
       "setsid sh -c 'echo $$ > sleeper.pid; exec sleep 310' &\n"
       "while [ ! -s sleeper.pid ]; do sleep 0.05; done\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostDoor door(Line::kPty);
    door.WriteFile("DOOR/Bimodem.com", std::string("#!/bin/sh\n") + c.start + "exit 0\n", true);
    ProgramPids running;
    ASSERT_TRUE(ToTheTransfer(door)) << door.seen();
    ASSERT_TRUE(door.WaitFor("No File Transfer recorded")) << door.seen();
    pid_t sleeper = 0;
    ASSERT_TRUE(running.Read(door, "DOOR/sleeper.pid", &sleeper));
    EXPECT_TRUE(ProcessGone(sleeper)) << "the program's child still holds the caller's line";
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
    door.SendAfterPrompt("Q");
    EXPECT_EQ(door.Wait(), 0);
  }
}

// A door killed with SIGKILL takes its transfer program with it at once
// (its parent-death signal); what the program started in its group is
// ended by the next door started in the node, before its welcome, from
// the group the dead door noted in the node lock.
TEST(TransferProgramEnd, AKilledDoorsProgramEndsWithItAndTheNextDoorEndsWhatItLeft) {
  HostDoor door(Line::kPty);
  door.WriteFile("DOOR/Bimodem.com",
                 "#!/bin/sh\n"
                 "trap '' HUP\n"
                 "sleep 1000 &\n"
                 "echo $! > member.pid\n"
                 "echo $$ > program.pid\n"
                 "while :; do sleep 1; done\n",
                 true);
  ProgramPids running;
  ASSERT_TRUE(ToTheTransfer(door)) << door.seen();
  pid_t member = 0, program = 0;
  ASSERT_TRUE(running.Read(door, "DOOR/member.pid", &member));
  ASSERT_TRUE(running.Read(door, "DOOR/program.pid", &program));
  ASSERT_EQ(kill(door.pid(), SIGKILL), 0);
  EXPECT_EQ(door.Wait(HostDoor::kPatienceMs, false), 128 + SIGKILL);
  for (int i = 0; i < 200 && !ProcessGone(program); ++i) usleep(10000);
  EXPECT_TRUE(ProcessGone(program)) << "the program outlived its door";
  ASSERT_FALSE(ProcessGone(member)) << "nothing was left for the next door";

  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  EXPECT_TRUE(ProcessGone(member)) << "the next door started beside the old session's program";
  EXPECT_NE(door.Console().find(": the transfer program a door before left running (process "
                                "group " +
                                std::to_string(program) + ") was ended\n"),
            std::string::npos)
      << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0);
}

// The door under faketime at a hundred times the real rate: its minutes
// pass in 0.6 real seconds, and so do the program's.
constexpr int kRate = 100;

void RunFast(HostDoor& door) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  door.RunUnder(
      {"env", "ASAN_OPTIONS=" + asanOptions, "faketime", "-f", "+0 x" + std::to_string(kRate)});
}

std::string DoorInfoWithMinutes(int minutes) {
  return DosLines(Changed(kRigCaller, {{7, std::to_string(minutes)}}));
}

TEST(TransferProgramEnd, AProgramThatRunsPastTheCallersTimeAndItsGraceIsEndedAndItsLogCredited) {
  if (!HaveTool("faketime")) GTEST_SKIP() << "faketime is not installed";
  constexpr int kMinutesLeft = 10;
  constexpr int kGraceMinutes = 5;
  HostDoor door(Line::kPty);
  RunFast(door);
  door.WriteFile("DOOR/SFDOORS.DAT", DoorInfoWithMinutes(kMinutesLeft));
  door.WriteFile("FILES/A/GAMES.ZIP", std::string(12345, 'g'));
  door.WriteFile("DOOR/Bimodem.com",
                 "#!/bin/sh\n"
                 "'" CORVANE_STANDIN
                 "' --record Corbim.log S ok 'C:\\FILES\\A\\GAMES.ZIP'\n"
                 "echo $$ > program.pid\n"
                 "trap '' HUP\n"
                 "while :; do sleep 1; done\n",
                 true);
  ProgramPids running;
  ASSERT_TRUE(ToTheTransfer(door)) << door.seen();
  const auto started = Clock::now();
  pid_t program = 0;
  ASSERT_TRUE(running.Read(door, "DOOR/program.pid", &program));
  ASSERT_TRUE(door.WaitFor("Updating Your Records", 30000)) << door.seen();
  const double doorSeconds = SecondsSince(started) * kRate;
  EXPECT_TRUE(ProcessGone(program));
  EXPECT_GE(doorSeconds, kGraceMinutes * 60) << "ended before the grace after the caller's time";
  EXPECT_LE(doorSeconds, (kMinutesLeft + kGraceMinutes) * 60 + 120);
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  // The caller is minutes past his time now: the notice says 0 left, and
  // the menu ends with the out-of-time notice.
  ASSERT_TRUE(door.WaitFor("Sorry, You are out of Time.")) << door.seen();
  const std::regex notice(
      " minutes and have (\x1b\\[[0-9;]*m)*( *-?[0-9]+)(\x1b\\[[0-9;]*m)* minutes left");
  std::smatch last;
  for (auto it = std::sregex_iterator(door.seen().begin(), door.seen().end(), notice);
       it != std::sregex_iterator(); ++it) {
    last = *it;
  }
  ASSERT_FALSE(last.empty()) << door.seen();
  EXPECT_EQ(last[2].str(), "  0") << last[0].str();
  door.SendAfterPrompt("\r");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_NE(door.Console().find("The transfer program ran past the caller's time and was ended."),
            std::string::npos)
      << door.Console();
  const std::string info = door.ReadFile("DOOR/SFDOORS.DAT");
  EXPECT_NE(info.find("\r\n5\r\n2\r\n"), std::string::npos) << "the download is credited:\n"
                                                            << info;
}

// cat /dev/zero towards a telnet caller who reads nothing: three minutes
// later the program is ended, what waited for the caller is dropped, and
// the door goes on as after any transfer, well before the time limit.
TEST(TransferProgramEnd, ATelnetCallerWhoTakesNothingForThreeMinutesEndsTheProgram) {
  if (!HaveTool("faketime")) GTEST_SKIP() << "faketime is not installed";
  constexpr double kStallSeconds = 180;
  HostDoor door(Line::kTelnet);
  RunFast(door);
  door.CallerReceiveBuffer(1024);
  door.WriteFile("DOOR/Bimodem.com", "#!/bin/sh\necho $$ > program.pid\nexec cat /dev/zero\n",
                 true);
  ProgramPids running;
  ASSERT_TRUE(ToTheTransfer(door)) << door.seen();
  const auto started = Clock::now();
  pid_t program = 0;
  ASSERT_TRUE(running.Read(door, "DOOR/program.pid", &program));
  // From here the caller reads nothing.
  while (door.Console().find("Updating Your Records") == std::string::npos &&
         SecondsSince(started) < 30) {
    usleep(20000);
  }
  const double doorSeconds = SecondsSince(started) * kRate;
  EXPECT_NE(door.Console().find("Updating Your Records"), std::string::npos) << door.Console();
  EXPECT_TRUE(ProcessGone(program));
  EXPECT_GE(doorSeconds, kStallSeconds);
  // The caller's time (an hour) is far off: the stall ended it.
  EXPECT_LT(doorSeconds, kStallSeconds + 10 * 60);
  EXPECT_EQ(door.Console().find("ran past the caller's time"), std::string::npos) << door.Console();
  // The caller still takes nothing: the menus give up on him in turn.
  EXPECT_EQ(door.Wait(30000, false), 0) << door.Console();
}

}  // namespace
