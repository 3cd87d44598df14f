#include "door/Door.h"
#include "transfer/Bimodem.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "support/DoorScenario.h"
#include "support/Scenario.h"
#include "support/TransferScenario.h"

namespace {

const std::string kTailStart = std::string("/\x10 Corbim.log/T ");

TEST(BimodemCommandTail, NamesTheLogTheMinutesAndTheSpeed) {
  struct Case {
    const char* minutes;
    const char* baud;
    std::string tail;
  } cases[] = {
      {" 45", "2400", kTailStart + " 45/B 2400"},  {"  5", "2400", kTailStart + "  5/B 2400"},
      {"120", "2400", kTailStart + "120/B 2400"},  {"1000", "2400", kTailStart + "1000/B 2400"},
      {" 45", "19200", kTailStart + " 45/B 1920"},
  };
  for (const Case& c : cases) {
    Session.MinutesRemainingText = c.minutes;
    Session.BaudText = c.baud;
    EXPECT_EQ(std::string(BimodemCommandTail().View()), c.tail) << c.minutes << " " << c.baud;
  }
}

using transfer_scenario::DoorInfoLine;

void NoMinutesLeft() {
  PlatformStart();
  ComInit();
  ComOpen(0, 0, 0, 8, 1, 4096, 4096);
  Session.MinutesRemaining = 0;
  bool ran = RunBimodem();
  PlatformExit(ran ? 1 : 0);
}

TEST(RunBimodem, WithNoMinutesLeftOnlyEmptiesTheLog) {
  Scenario s;
  s.files["DOOR/Corbim.log"] = std::string(236, 'x');
  AddTransferProgram(s, "");
  s.files["DOOR/Bimodem.com"] = "";
  ScenarioResult r = RunScenario(s, NoMinutesLeft);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(r.File("DOOR/Corbim.log"), "");
  EXPECT_FALSE(r.Exists("DOOR/Standin.tail"));
  EXPECT_EQ(r.local, "");
  EXPECT_EQ(r.caller, "");
}

TEST(RunBimodem, LocalSessionRunsTheProgramWithoutTouchingAPort) {
  DoorOptions options;
  options.local = true;
  options.logoffAllowed = false;
  Scenario s = DoorScenario(options);
  s.files["FILES/A/GAMES.ZIP"] = std::string(500, 'g');
  AddTransferProgram(s, "record S ok C:\\FILES\\A\\GAMES.ZIP\n");
  Type(s, "\rBQ", true);
  ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(r.File("DOOR/Standin.tail"), kTailStart + " 60/B 0");
  EXPECT_EQ(r.caller, "");
  EXPECT_TRUE(r.mcr.empty());
  EXPECT_EQ(DoorInfoLine(r, 13), "2");  // one download credited
  EXPECT_NE(r.local.find("Updating Your Records"), std::string::npos);
}

TEST(RunBimodem, ClosesThePortWithTheCallHeldAndTakesItBackEmpty) {
  DoorOptions options;
  options.logoffAllowed = false;
  Scenario s = DoorScenario(options);
  AddTransferProgram(s, "");
  Type(s, "\rB");
  // Typed while the instruction is shown: never taken as a menu key.
  s.sim.events.push_back(CallerBytes(300, "zz", true));
  Type(s, "Q");
  s.sim.events.back().afterMs = 3000;
  ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(r.File("DOOR/Standin.tail"), kTailStart + " 60/B 9600");
  ASSERT_GE(r.mcr.size(), 4u);
  EXPECT_EQ(r.mcr[0], 0x0B);      // opened at start-up
  EXPECT_EQ(r.mcr[1], 0x03);      // closed for the run, DTR and RTS up
  EXPECT_EQ(r.mcr[2], 0x0B);      // opened again
  EXPECT_EQ(r.mcr.back(), 0x03);  // back to the BBS with the call up
  EXPECT_EQ(Count(r.caller, "I do not Recall giving you that option,"), 0);
  EXPECT_EQ(Count(r.caller, "No File Transfer recorded"), 1);
}

TEST(RunBimodem, AsksAboutAutomaticLogOffOnlyWhenLogOffIsAllowed) {
  for (bool allowed : {true, false}) {
    DoorOptions options;
    options.logoffAllowed = allowed;
    Scenario s = DoorScenario(options);
    AddTransferProgram(s, "");
    Type(s, allowed ? "\rBNQ" : "\rBQ");
    ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
    EXPECT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_EQ(Count(r.caller, " Would you like AUTOMATIC LOG OFF after the file Transfer. (Y/N) "),
              allowed ? 1 : 0);
    EXPECT_EQ(Count(r.caller, "AUTOMATIC LOG OFF IN 30 SECONDS"), 0);
  }
}

TEST(AutoLogOff, IsDroppedWhenAnUploadHadToBeDescribed) {
  Scenario s = DoorScenario();
  AddTransferProgram(s, "file ../UPLOADS/NEWGAME.ZIP 4000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n");
  Type(s, "\rBY");
  Type(s, "A fine new game\r");
  Type(s, "Q");
  ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(Count(r.caller, "AUTOMATIC LOG OFF IN 30 SECONDS"), 0);
  EXPECT_NE(r.File("UPLOADS/Sffiles.bbs").find("NEWGAME.ZIP"), std::string::npos);
  EXPECT_EQ(r.mcr.back(), 0x03);
}

// A download of a file that is there, so no description is asked for and
// the countdown follows the transfer.
Scenario CountdownScenario() {
  Scenario s = DoorScenario();
  s.files["FILES/A/GAMES.ZIP"] = std::string(500, 'g');
  AddTransferProgram(s, "record S ok C:\\FILES\\A\\GAMES.ZIP\n");
  Type(s, "\rBY");
  return s;
}

int Blocks(const std::string& stream) { return Count(stream, "\xB2"); }

TEST(AutoLogOff, AKeyInTheLastSecondsAbortsAfterTheCountsWereWritten) {
  Scenario s = CountdownScenario();
  // The upload note takes a second, then one block a second: this is the 29th.
  s.sim.events.push_back(CallerBytes(1000 + 28500, "a", true));
  Type(s, "Q");
  s.sim.events.back().afterMs = 2000;
  ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(Count(r.caller, " Auto Log Off Aborted !"), 1);
  EXPECT_GE(Blocks(r.caller), 28);
  EXPECT_LT(Blocks(r.caller), 31);
  EXPECT_EQ(DoorInfoLine(r, 13), "2");
  EXPECT_EQ(r.mcr.back(), 0x03);  // back in the menus, then to the BBS with DTR up
}

TEST(AutoLogOff, GoodbyeKeyAndTheTimeOutHangUp) {
  for (bool pressG : {true, false}) {
    Scenario s = CountdownScenario();
    if (pressG) s.sim.events.push_back(CallerBytes(1000 + 5500, "g", true));
    ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
    EXPECT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_EQ(r.mcr.back(), 0x00) << "DTR dropped";
    EXPECT_EQ(r.File("BBS/Callers.log"), "");
    EXPECT_EQ(Count(r.caller, " Thanks for using Corvane !"), 1);
    if (pressG) {
      EXPECT_LT(Blocks(r.caller), 31);  // cut short
    } else {
      EXPECT_EQ(Blocks(r.caller), 31);  // 0 to 30, one a second
    }
  }
}

}  // namespace

namespace {

void DoorAsItIs() { DoorMain(); }

// A Bimodem.com that cannot run leaves the caller's screen as after a
// transfer of nothing; the sysop's console says why in one line.
TEST(RunBimodem, AProgramThatCannotStartIsReportedToTheSysopInOneLine) {
  struct Case {
    const char* what;
    const char* path;  // what is written in its place ("" for nothing)
    const char* contents;
    bool executable;
    const char* reason;
    bool volumeGone = false;  // the file server goes away at the log-off question
    int exitCode = 0;
  };
  const Case cases[] = {
      {"missing", "", "", false, "it is not in the door's directory (DOS error 2)"},
      {"a directory", "DOOR/Bimodem.com/x", "", false, "access denied (DOS error 5)"},
      {"not executable", "DOOR/Bimodem.com", "MZ\x90", false, "not a Linux executable"},
      {"a script without its interpreter", "DOOR/Bimodem.com", "#!/nonexistent/interpreter\n", true,
       "the interpreter of its #! line or run .com is missing (DOS error 3)."},
      {"on a file server gone", "DOOR/Bimodem.com", "#!/bin/sh\n", true,
       "the drive is not ready (its file server does not answer) (DOS error 152).\r\nDrive not "
       "ready: transport endpoint is not connected (",
       true, 152},
  };
  for (const Case& c : cases) {
    DoorOptions options;
    options.logoffAllowed = c.volumeGone;
    Scenario s = DoorScenario(options);
    if (*c.path) s.files[c.path] = c.contents;
    if (c.volumeGone) {
      Type(s, "\rB");
      s.sim.events.push_back(VolumeGone(200));
      Type(s, "N");
    } else {
      Type(s, "\rBQ");
    }
    ScenarioResult r = RunScenario(s, c.executable ? DoorWithTransferProgram : DoorAsItIs);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.failure;
    const std::string line = "Bimodem.com could not be started: ";
    std::size_t at = r.local.find(line);
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << r.local;
    EXPECT_EQ(r.local.find(line, at + 1), std::string::npos) << c.what;
    std::string told = r.local.substr(at, r.local.find("\r\n", at) + 2 - at);
    if (c.volumeGone) told = r.local.substr(at);
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    if (!c.volumeGone) {
      EXPECT_NE(r.caller.find("No File Transfer recorded"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
