#include "transfer/DownloadChoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "areas/FileArea.h"
#include "handover/Startup.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "support/Callers.h"
#include "support/DoorScenario.h"
#include "support/DosText.h"
#include "terminal/Output.h"
#include "terminal/TimeLeft.h"

namespace {

// The door up to its menus, then the download prompt and the upload
// question; what came back is left in Chosen.txt, a line a file
// ("AREA PATH SIZE"), then "upload yes" or "upload no" when files were
// chosen.
[[noreturn]] void ChooseEntry() {
  StartSession();
  LoadDefaultArea();
  ShowTimeOnline();
  const std::vector<ChosenDownload> chosen = ChooseDownloads();
  std::string out;
  for (const ChosenDownload& file : chosen) {
    out += std::to_string(file.Area) + " " + std::string(file.DosPath.View()) + " " +
           std::to_string(file.Size) + "\n";
  }
  if (!chosen.empty()) out += AskAlsoUpload() ? "upload yes\n" : "upload no\n";
  std::ofstream("Chosen.txt", std::ios::binary) << out;
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
}

// Ann (security 20) with the scenario's areas: Games (10) and Utilities
// (20) she may use, Sysop Only (90) she may not; another node's drop file
// and a file named after a device lie about.
Scenario ChoiceScenario(const std::vector<std::pair<int, std::string>>& annChanges,
                        std::string_view keys) {
  Scenario s = DoorScenario();
  s.files["DOOR/SFDOORS.DAT"] = DosLines(Changed(kAnn, annChanges));
  s.files["FILES/A/GAMES.ZIP"] = std::string(1500, 'g');
  s.files["FILES/A/GAME2.ZIP"] = std::string(700, 'h');
  s.files["FILES/A/AUX.TXT"] = "a device's name";
  s.files["FILES/A/OLD/"] = "";
  s.files["FILES/B/UTIL.ZIP"] = std::string(300, 'u');
  s.files["FILES/C/SECRET.ZIP"] = std::string(100, 's');
  s.files["NODE2/SFDOORS.DAT"] = DosLines(kRigCaller);
  Type(s, keys);
  return s;
}

ScenarioResult Choose(const std::vector<std::pair<int, std::string>>& annChanges,
                      std::string_view keys) {
  return RunScenario(ChoiceScenario(annChanges, keys), ChooseEntry);
}

// The .ZIP files of the areas Ann may use, as Chosen.txt lists them.
const std::string kEveryZipSheMayUse =
    "1 C:\\FILES\\A\\GAME2.ZIP 700\n"
    "1 C:\\FILES\\A\\GAMES.ZIP 1500\n"
    "2 C:\\FILES\\B\\UTIL.ZIP 300\n";

bool Has(const std::string& stream, std::string_view text) {
  return stream.find(text) != std::string::npos;
}

TEST(DownloadChoiceTest, NamesWithWildcardsFindFilesOfEveryAreaTheCallerMayUse) {
  ScenarioResult result = Choose({}, "game*.zip util.zip nosuch.zip\rYn");
  ASSERT_EQ(result.exitCode, 0) << result.failure;
  // Case-blind, in every area she may reach, each file once though the
  // table's last line names the first area's directory again.
  EXPECT_EQ(result.File("DOOR/Chosen.txt"), kEveryZipSheMayUse + "upload no\n");

  const std::vector<std::string> rows = CallerRows(result.caller);
  const int head = RowWith(rows, " Area");
  ASSERT_GE(head, 0);
  EXPECT_EQ(rows[head],
            PadRight(" Area                            File                 Size", 80).View());
  EXPECT_EQ(rows[head + 1],
            " Games                           GAME2.ZIP             700" + Blanks(22));
  EXPECT_EQ(rows[head + 2],
            " Games                           GAMES.ZIP           1,500" + Blanks(22));
  EXPECT_EQ(rows[head + 3],
            " Utilities                       UTIL.ZIP              300" + Blanks(22));
  EXPECT_EQ(rows[head + 4], PadRight(" nosuch.zip was not found in your file areas.", 80).View());
  EXPECT_EQ(rows[head + 5],
            PadRight(" 3 files, 2,500 bytes: about 1 minute at 9600 bps.", 80).View());
  EXPECT_TRUE(Has(result.caller, " Download these files? (Y/N) Y"));
  EXPECT_TRUE(Has(result.caller, " Will you also upload files in this transfer? (Y/N) N"));
  // The local screen shows the same list.
  EXPECT_TRUE(Has(result.local, " Games                           GAMES.ZIP           1,500"));
}

TEST(DownloadChoiceTest, EnterAloneMeansNoDownloads) {
  ScenarioResult result = Choose({}, "\r");
  ASSERT_EQ(result.exitCode, 0) << result.failure;
  EXPECT_EQ(result.File("DOOR/Chosen.txt"), "");
  EXPECT_TRUE(Has(result.caller, " Download: "));
  EXPECT_FALSE(Has(result.caller, " Area "));
}

TEST(DownloadChoiceTest, AnsweringNoChoosesAgain) {
  ScenarioResult result = Choose({}, "games.zip\rNutil.zip\rYy");
  ASSERT_EQ(result.exitCode, 0) << result.failure;
  EXPECT_EQ(result.File("DOOR/Chosen.txt"), "2 C:\\FILES\\B\\UTIL.ZIP 300\nupload yes\n");
  EXPECT_EQ(Count(result.caller, " Download: "), 2);
}

// Each choice is refused with the limit it passes and by how much, and the
// caller then chooses again: UTIL.ZIP (300 bytes) is within every limit.
TEST(DownloadChoiceTest, RefusalsSayWhichLimitAndByHowMuch) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> changes;
    const char* keys;
    const char* refusal;
  };
  const Case cases[] = {
      {"files a day",
       {{26, "9"}},
       "GAME*",
       " Sorry, that is 1 file over your downloads per day limit: 1 left today."},
      {"bytes a day",
       {{28, "499000"}},
       "GAME*",
       " Sorry, that is 1,200 bytes over your bytes per day limit: 1,000 left today."},
      {"ratio",
       {{12, "0"}},
       "GAME*",
       " Sorry, that is 1 download over your upload/download ratio."},
      {"minutes left",
       {{5, "300"}, {7, "1"}, {20, "300"}},
       "GAME*",
       " Sorry, that takes about 2 minutes, 1 more than your time left."},
      {"a path", {}, "..\\NODE2\\SFDOORS.DAT", " Nothing to download found, please choose again."},
      {"a drive", {}, "C:GAMES.ZIP", " Nothing to download found, please choose again."},
      {"a full path",
       {},
       "C:\\FILES\\A\\GAMES.ZIP",
       " Nothing to download found, please choose again."},
      {"..", {}, "..", " Nothing to download found, please choose again."},
      {"another node's drop file",
       {},
       "SFDOORS.DAT",
       " Nothing to download found, please choose again."},
      {"an area above her level",
       {},
       "SECRET.ZIP",
       " Nothing to download found, please choose again."},
      {"a device name", {}, "AUX.TXT NUL", " Nothing to download found, please choose again."},
      {"a directory", {}, "OLD", " Nothing to download found, please choose again."},
      {"no match", {}, "NOSUCH.*", " Nothing to download found, please choose again."},
  };
  for (const Case& c : cases) {
    ScenarioResult result = Choose(c.changes, std::string(c.keys) + "\rUTIL.ZIP\rYN");
    ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.failure;
    EXPECT_TRUE(Has(result.caller, c.refusal)) << c.what;
    EXPECT_TRUE(Has(result.local, c.refusal)) << c.what;
    EXPECT_EQ(Count(result.caller, " Download: "), 2) << c.what;
    EXPECT_EQ(result.File("DOOR/Chosen.txt"), "2 C:\\FILES\\B\\UTIL.ZIP 300\nupload no\n")
        << c.what;
  }
}

TEST(DownloadChoiceTest, MoreFilesThanOneTransferTakesAreRefusedUnlisted) {
  Scenario s = ChoiceScenario({{25, "200"}}, "*.TXT\rUTIL.ZIP\rYN");
  for (int n = 1; n <= 100; ++n) s.files["FILES/B/F" + std::to_string(n) + ".TXT"] = "x";
  const ScenarioResult result = RunScenario(s, ChooseEntry);
  ASSERT_EQ(result.exitCode, 0) << result.failure;
  EXPECT_TRUE(
      Has(result.caller, " More than 99 files match, that is more than one transfer takes."));
  EXPECT_FALSE(Has(result.caller, "F1.TXT"));
  EXPECT_TRUE(Has(result.caller, " Please choose again."));
  EXPECT_EQ(result.File("DOOR/Chosen.txt"), "2 C:\\FILES\\B\\UTIL.ZIP 300\nupload no\n");
}

TEST(DownloadChoiceTest, AnAreaThatCannotBeSearchedIsToldToTheSysop) {
  Scenario s = ChoiceScenario({}, "*.ZIP\rYN");
  s.files["DOOR/Corfiles.cfg"] =
      AreaLine("C:\\FILES\\GONE", "Gone", 10) + AreaLine("C:\\FILES\\B", "Utilities", 20);
  const ScenarioResult result = RunScenario(s, ChooseEntry);
  ASSERT_EQ(result.exitCode, 0) << result.failure;
  EXPECT_EQ(Count(result.local,
                  "Area 1 (C:\\FILES\\GONE) could not be searched for downloads: DOS error 3"),
            1);
  EXPECT_FALSE(Has(result.caller, "could not be searched"));
  EXPECT_EQ(result.File("DOOR/Chosen.txt"), "2 C:\\FILES\\B\\UTIL.ZIP 300\nupload no\n");
}

TEST(DownloadChoiceTest, WildcardsNeverReachAnAreaAboveTheCallersLevel) {
  ScenarioResult result = Choose({}, "*.ZIP\rYN");
  ASSERT_EQ(result.exitCode, 0) << result.failure;
  EXPECT_EQ(result.File("DOOR/Chosen.txt"), kEveryZipSheMayUse + "upload no\n");
  // Her level 90 opens the sysop's area.
  result = Choose({{11, "90"}}, "*.ZIP\rYN");
  EXPECT_TRUE(Has(result.File("DOOR/Chosen.txt"), "3 C:\\FILES\\C\\SECRET.ZIP 100\n"));
}

// The prompt watches the line as every prompt does: a dropped carrier and
// a silent caller end the door with their lines in Callers.log.
TEST(DownloadChoiceTest, CarrierAndSilenceAreWatchedAtThePrompt) {
  struct Case {
    const char* what;
    SimEvent event;
    const char* logged;
  };
  const Case cases[] = {
      {"carrier", CarrierDown(2000), "Caller Dropped Carrier While using Corvane"},
      {"silence", CallerBytes(200000, "x"),
       "Corvane terminated because of no responce from caller."},
  };
  for (const Case& c : cases) {
    Scenario s = ChoiceScenario({}, "game");
    s.sim.events.push_back(c.event);
    const ScenarioResult result = RunScenario(s, ChooseEntry);
    EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.failure;
    EXPECT_FALSE(result.Exists("DOOR/Chosen.txt")) << c.what;
    EXPECT_TRUE(Has(result.File("BBS/Callers.log"), c.logged)) << c.what;
  }
}

}  // namespace
