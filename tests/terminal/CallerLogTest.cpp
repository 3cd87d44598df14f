#include "terminal/CallerLog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos/DosFiles.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/TerminalRig.h"

namespace {

std::string gBbsDir, gDoorDir, gLine70;
std::size_t gCut = 70;

void AppendEntry() {
  gLine.port = 0;
  BringUpLine();
  Config.BbsDir = gBbsDir;
  Config.DoorDir = gDoorDir;
  AppendCallersLog(gLine70, gCut);
  Note(std::string("drive=") + DosCurrentDrive());
  PlatformExit(7);
}

struct AppendCase {
  const char* name;
  std::string bbsDir, doorDir, line;
  std::size_t cut;
  int exitCode;
  std::string logPath;   // where the line lands
  std::string appended;  // what it adds there
  std::string report;    // the run-time error, if any
};

TEST(CallerLogScenario, AppendsTheCutLineAndComesBackToTheDoorDirectory) {
  const std::string longLine(100, 'x');
  const AppendCase cases[] = {
      {"cut at 70", "C:\\BBS", "C:\\DOOR", longLine, 70, 7, "BBS/Callers.log",
       std::string(70, 'x') + "\r\n", ""},
      {"cut at 50", "C:\\BBS", "C:\\DOOR", longLine, 50, 7, "BBS/Callers.log",
       std::string(50, 'x') + "\r\n", ""},
      {"short line", "C:\\BBS", "C:\\DOOR", "        Logged Off", 50, 7, "BBS/Callers.log",
       "        Logged Off\r\n", ""},
      {"empty BbsDir uses the current directory", "", "C:\\DOOR", "here", 70, 7, "DOOR/Callers.log",
       "here\r\n", ""},
      {"BbsDir missing", "C:\\NOPE", "C:\\DOOR", "lost", 70, 3, "BBS/Callers.log", "",
       "Runtime error 3 at AppendCallersLog (C:\\NOPE)."},
      {"DoorDir missing", "C:\\BBS", "C:\\GONE", "kept", 70, 3, "BBS/Callers.log", "kept\r\n",
       "Runtime error 3 at AppendCallersLog (C:\\GONE)."},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    gBbsDir = c.bbsDir;
    gDoorDir = c.doorDir;
    gLine70 = c.line;
    gCut = c.cut;
    Scenario s = RigScenario();
    s.files["DOOR/Callers.log"] = kOldCallersLog;
    ScenarioResult r = RunScenario(s, AppendEntry);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.File(c.logPath), kOldCallersLog + c.appended);
    if (!c.report.empty()) {
      EXPECT_NE(r.local.find(c.report), std::string::npos) << r.local;
    }
  }
}

TEST(CallerLogScenario, AMissingCallersLogIsCreatedWithTheLine) {
  gBbsDir = "C:\\BBS";
  gDoorDir = "C:\\DOOR";
  gLine70 = "line";
  gCut = 70;
  Scenario s;
  s.files["BBS/"] = "";
  s.files["DOOR/"] = "";
  ScenarioResult r = RunScenario(s, AppendEntry);
  EXPECT_EQ(r.exitCode, 7) << r.local;
  EXPECT_EQ(r.File("BBS/Callers.log"), "line\r\n");
}

TEST(CallerLogScenario, AFailedWriteLeavesNoPartOfTheLine) {
  gBbsDir = "C:\\BBS";
  gDoorDir = "C:\\DOOR";
  gLine70 = "        Caller Dropped Carrier While using Corvane";
  gCut = 70;
  Scenario s = RigScenario();
  s.sim.writeFaults = {SimWriteFault{"Callers.log", 1, 101, true}};
  ScenarioResult r = RunScenario(s, AppendEntry);
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog);
}

// The caller log on another drive: the append switches drive and directory
// and switches back to the door's.
TEST(CallerLogScenario, ABbsOnAnotherDriveIsVisitedAndLeft) {
  TempPattern pattern("corvane-drive-d");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string driveD = pattern.path;
  ASSERT_EQ(system(("mkdir -p " + driveD + "/BBS").c_str()), 0);
  std::ofstream(driveD + "/BBS/Callers.log", std::ios::binary) << kOldCallersLog;

  gBbsDir = "D:\\BBS";
  gDoorDir = "C:\\DOOR";
  gLine70 = "on drive D";
  gCut = 70;
  Scenario s = RigScenario();
  s.files["DOOR/Machine.cfg"] = "drive D = " + driveD + "\n";
  ScenarioResult r = RunScenario(s, AppendEntry);
  EXPECT_EQ(r.exitCode, 7) << r.local;
  EXPECT_NE(r.local.find("[drive=C]"), std::string::npos) << r.local;
  EXPECT_EQ(FileBytes(driveD + "/BBS/Callers.log"), std::string(kOldCallersLog) + "on drive D\r\n");
  EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog);
  ASSERT_EQ(system(("rm -rf " + driveD).c_str()), 0);
}

}  // namespace
