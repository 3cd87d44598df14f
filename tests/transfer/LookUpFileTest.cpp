#include <gtest/gtest.h>

#include <string>

#include "support/TransferScenario.h"
#include "transfer/Verify.h"

namespace {

using namespace transfer_scenario;

// A recorded path is one file's name: a wildcard in it must not credit
// whichever file happens to match it.
TEST(LookUpFile, WildcardInARecordedPathIsNotFound) {
  struct Case {
    char direction;
    const char* path;
  };
  const Case cases[] = {{'S', "C:\\FILES\\*.ZIP"},
                        {'S', "C:\\FILES\\GAM?.ZIP"},
                        {'S', "C:\\FILES\\*"},
                        {'R', "C:\\UPLOAD\\?AME.ZIP"}};
  for (const Case& c : cases) {
    const char* path = c.path;
    BbsSetup setup;
    setup.logTransfers = true;
    setup.logs = {Record(c.direction, path, ' ', "A described upload")};
    ScenarioResult result =
        RunTransfers(setup, {{"FILES/GAME.ZIP", std::string(700, 'g')}, {"UPLOAD/GAME.ZIP", "g"}});
    EXPECT_EQ(result.exitCode, 0) << path;
    EXPECT_EQ(Count(result.caller, " not found, You are not credited for the transfer."), 1)
        << path;
    EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"), kFileListHead) << path;
    EXPECT_EQ(result.File("BBS/Callers.log"), kCallersHead) << path;
    EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 12), "10") << path;
    EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 13), "20") << path;
  }
}

// A "." or ".." part or an empty name part could lead a caller's chosen
// name out of the upload directory to another area's file: such a record
// is not looked up, and the sysop is told.
TEST(LookUpFile, ARecordedPathWithDotPartsOrAnEmptyPartIsNotFound) {
  const char* paths[] = {"C:\\UPLOAD\\\\..\\FILES\\GAME.ZIP",
                         "C:\\UPLOAD\\..\\FILES\\GAME.ZIP",
                         "\\..\\FILES\\GAME.ZIP",
                         "C:\\FILES\\.\\GAME.ZIP",
                         "C:\\FILES\\\\GAME.ZIP",
                         "C:\\FILES\\..  \\FILES\\GAME.ZIP",
                         "C:\\FILES\\GAME.ZIP\\"};
  for (const char* path : paths) {
    BbsSetup setup;
    setup.logTransfers = true;
    setup.logs = {Record('S', path, ' ')};
    ScenarioResult result =
        RunTransfers(setup, {{"FILES/GAME.ZIP", std::string(700, 'g')}, {"UPLOAD/x", "x"}});
    EXPECT_EQ(result.exitCode, 0) << path;
    EXPECT_EQ(Count(result.caller, " not found, You are not credited for the transfer."), 1)
        << path;
    EXPECT_EQ(
        Count(result.local, "Recorded path with a . or .. part or an empty name, not looked up:"),
        1)
        << path;
    EXPECT_EQ(result.File("BBS/Callers.log"), kCallersHead) << path;
    EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 13), "20") << path;
  }
}

// The same files named exactly are credited, so the refusal above is the
// wildcard's and not a fixture that finds nothing.
TEST(LookUpFile, ExactRecordedPathIsCredited) {
  BbsSetup setup;
  setup.logs = {Record('S', "C:\\FILES\\GAME.ZIP", ' ')};
  ScenarioResult result = RunTransfers(setup, {{"FILES/GAME.ZIP", std::string(700, 'g')}});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Count(result.caller, " not found, You are not credited"), 0);
  EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 13), "21");
}

}  // namespace
