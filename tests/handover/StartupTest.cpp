#include "handover/Startup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Scenario.h"

namespace {

std::string Settings(const std::string& doorType) {
  return DosLines(
      {"Test BBS", "", "C:\\BBS", "C:\\DOOR", "C:\\UPLOADS", "N", "3", "N", "N", doorType});
}

// A caller with the speed and port lines given; 60 minutes, security 20,
// plenty of downloads left and a good ratio.
std::string Caller(const std::string& baud, const std::string& port, bool dte = true) {
  return DosLines(Changed(kAnn, {{5, baud}, {6, port}, {19, dte ? "TRUE" : "FALSE"}}));
}

// A small BBS the door can start in: settings, caller, one area.
Scenario SmallBbs(const std::string& baud = "0", const std::string& port = "0", bool dte = true) {
  Scenario scenario;
  scenario.files["DOOR/Corvane.cfg"] = Settings("DOOR");
  scenario.files["DOOR/SFDOORS.DAT"] = Caller(baud, port, dte);
  scenario.files["DOOR/Corfiles.cfg"] =
      std::string("C:\\FILES              Files                          0\r\n");
  scenario.files["FILES/Sffiles.bbs"] = "";
  scenario.files["UPLOADS/Sffiles.bbs"] = "";
  scenario.files["BBS/Callers.log"] = "earlier line\r\n";
  scenario.files["BBS/Heysysop.log"] = "";
  return scenario;
}

bool Shows(const ScenarioResult& result, const std::string& text) {
  return result.local.find(text) != std::string::npos;
}

TEST(Startup, AMissingCorvaneCfgEndsWithRuntimeError2) {
  Scenario scenario = SmallBbs();
  scenario.files.erase("DOOR/Corvane.cfg");
  ScenarioResult result = RunScenario(scenario);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Shows(result, "Runtime error 2 at ReadDoorConfig (Corvane.cfg).\r\n"))
      << result.local;
  EXPECT_TRUE(result.mcr.empty());  // no port was opened
  EXPECT_EQ(result.File("BBS/Callers.log"), "earlier line\r\n");
}

// Each directory of Corvane.cfg is looked for before the port is opened.
TEST(Startup, AMissingDirectoryOfTheSettingsEndsWithRuntimeError3BeforeThePortOpens) {
  const struct {
    std::string missing;  // under the root
    std::string report;
  } cases[] = {
      {"BBS", "Runtime error 3 at CheckDoorDirectories (C:\\BBS).\r\n"},
      {"UPLOADS", "Runtime error 3 at CheckDoorDirectories (C:\\UPLOADS).\r\n"},
  };
  for (const auto& c : cases) {
    Scenario scenario = SmallBbs("2400", "1");
    for (auto it = scenario.files.begin(); it != scenario.files.end();) {
      it = it->first.rfind(c.missing + "/", 0) == 0 ? scenario.files.erase(it) : std::next(it);
    }
    ScenarioResult result = RunScenario(scenario);
    EXPECT_EQ(result.exitCode, 3) << c.missing;
    EXPECT_TRUE(Shows(result, c.report)) << result.local;
    EXPECT_TRUE(result.mcr.empty()) << c.missing;
  }
  // A DoorDir that is not the start directory is looked for too.
  Scenario scenario = SmallBbs("2400", "1");
  scenario.files["DOOR/Corvane.cfg"] = DosLines(
      {"Test BBS", "", "C:\\BBS", "C:\\NODES\\DOOR", "C:\\UPLOADS", "N", "3", "N", "N", "DOOR"});
  ScenarioResult result = RunScenario(scenario);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_TRUE(Shows(result, "Runtime error 3 at CheckDoorDirectories (C:\\NODES\\DOOR).\r\n"))
      << result.local;
  EXPECT_TRUE(result.mcr.empty());
}

// DoorType picks the door information file; with only SFDOORS.DAT on disk
// every other kind ends the door naming the file it looked for.
struct DoorTypeCase {
  std::string doorType;
  std::string fileName;
};

class StartupDoorType : public testing::TestWithParam<DoorTypeCase> {};

TEST_P(StartupDoorType, NamesTheFileThatIsMissing) {
  const DoorTypeCase& c = GetParam();
  Scenario scenario = SmallBbs();
  scenario.files["DOOR/Corvane.cfg"] = Settings(c.doorType);
  scenario.files.erase("DOOR/SFDOORS.DAT");
  ScenarioResult result = RunScenario(scenario);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Shows(result, "Runtime error 2 at ReadDoorInfo (" + c.fileName + ").\r\n"))
      << result.local;
  EXPECT_FALSE(Shows(result, "Working, Please wait")) << result.local;
  EXPECT_TRUE(result.mcr.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartupDoorType,
                         testing::Values(DoorTypeCase{"DOOR", "SFDOORS.DAT"},
                                         DoorTypeCase{"MAIN", "SFMAIN.DAT"},
                                         DoorTypeCase{"MESS", "SFMESS.DAT"},
                                         DoorTypeCase{"FILE", "SFFILE.DAT"}));

TEST(Startup, AnUnknownDoorTypeNamesTheFourKindsAndEndsBeforeThePortOpens) {
  for (const char* doorType : {"door", "MAI", ""}) {
    Scenario scenario = SmallBbs("2400", "1");
    scenario.files["DOOR/Corvane.cfg"] = Settings(doorType);
    ScenarioResult result = RunScenario(scenario);
    EXPECT_EQ(result.exitCode, 2) << doorType;
    EXPECT_TRUE(Shows(result, "is not DOOR, MAIN, MESS or FILE\r\n")) << result.local;
    EXPECT_TRUE(Shows(result, "Runtime error 2 at ReadDoorInfo")) << result.local;
    EXPECT_FALSE(Shows(result, "Working, Please wait")) << result.local;
    EXPECT_TRUE(result.mcr.empty()) << doorType;
    EXPECT_TRUE(result.caller.empty()) << doorType;
  }
}

// The start-up up to the open port, then the port as the driver holds it.
[[noreturn]] void OpenedPortEntry() {
  StartSession();
  const ComPort* p = ComPorts[Session.PortNumber];
  std::string shown = "[port=" + std::to_string(Session.PortNumber);
  if (p != nullptr) {
    shown += " speed=" + std::to_string(p->speed) + " parity=" + std::to_string(p->parity) +
             " bits=" + std::to_string(p->dataBits) + " stop=" + std::to_string(p->stopBits) +
             " rx=" + std::to_string(p->rxSize) + " tx=" + std::to_string(p->txSize);
  }
  ConsoleWrite(shown + "]");
  PlatformExit(0);
}

// Line 5 is 2400 and line 20 is 9600: a DTE-locked line keeps the caller's
// speed, any other is opened at the BBS's rate; a local run opens port 0.
TEST(Startup, ThePortOpensAtTheSpeedTheDteFlagChooses) {
  struct Case {
    const char* baud;
    const char* port;
    bool dte;
    std::string opened;
  };
  const Case cases[] = {
      {"2400", "1", true, "[port=1 speed=2400 parity=0 bits=8 stop=1 rx=4096 tx=4096]"},
      {"2400", "1", false, "[port=1 speed=9600 parity=0 bits=8 stop=1 rx=4096 tx=4096]"},
      {"0", "0", false, "[port=0 speed=0 parity=0 bits=0 stop=0 rx=4096 tx=4096]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.baud) + (c.dte ? " DTE" : " no DTE"));
    ScenarioResult result = RunScenario(SmallBbs(c.baud, c.port, c.dte), OpenedPortEntry);
    ASSERT_EQ(result.exitCode, 0) << result.failure;
    EXPECT_TRUE(Shows(result, c.opened)) << result.local;
    // The caller's values are shown as read, before the rate is applied.
    EXPECT_TRUE(Shows(result, std::string("Baudrate:  ") + c.baud + "\r\n")) << result.local;
  }
}

TEST(Startup, ALocalCallerWhoQuitsAtOnceSeesEveryScreenAndTheDoorEndsWithZero) {
  Scenario scenario = SmallBbs();
  scenario.sim.events.push_back(LocalKeys(100, "\r"));
  scenario.sim.events.push_back(LocalKeys(100, "Q"));
  ScenarioResult result = RunScenario(scenario);
  EXPECT_EQ(result.exitCode, 0) << result.local;
  EXPECT_TRUE(Shows(result, "User:      Ann Example\r\n")) << result.local;
  EXPECT_TRUE(Shows(result, "Baudrate:  0\r\n")) << result.local;
  EXPECT_TRUE(Shows(result, "Hello, ")) << result.local;
  EXPECT_TRUE(Shows(result, " Returning to Spitfire BBS !")) << result.local;
  // A local session touches no serial port at all.
  EXPECT_TRUE(result.caller.empty());
  EXPECT_TRUE(result.mcr.empty());
  EXPECT_EQ(result.File("DOOR/Corfile.dat"), "C:\\FILES \r\n");
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), Caller("0", "0"));  // nothing transferred
}

TEST(Startup, ARemoteCallerWhoQuitsAtOnceGoesBackToTheBbsStillConnected) {
  Scenario scenario = SmallBbs("2400", "1");
  scenario.sim.events.push_back(CallerBytes(100, "\r"));
  scenario.sim.events.push_back(CallerBytes(100, "Q"));
  ScenarioResult result = RunScenario(scenario);
  EXPECT_EQ(result.exitCode, 0) << result.local;
  EXPECT_NE(result.caller.find("Returning to Spitfire.BBS !"), std::string::npos);
  ASSERT_FALSE(result.mcr.empty());
  EXPECT_EQ(result.mcr.back() & 0x01, 0x01) << "DTR dropped on the way out";
}

}  // namespace
