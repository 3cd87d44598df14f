#include "transfer/TransferLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "support/TransferScenario.h"

namespace {

// The remainder is dropped, so 1999 gives 1 and 2000 gives 2, but a nonzero count under 1000 is
// raised to 1. The largest int32_t gives 2147483 without overflow.
TEST(TransferLogTest, KilobytesAreWholeThousandsWithOneForAnyFewer) {
  struct Case {
    int32_t bytes;
    int32_t kept;
    int32_t figure;
  };
  const Case cases[] = {
      {1, 0, 1},
      {1000, 0, 1},
      {1001, 0, 1},
      {1999, 0, 1},
      {2000, 0, 2},
      {0, 7, 7},  // no bytes yet: the figure stays what it was
      {2147483647, 0, 2147483},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KilobyteFigure(c.bytes, c.kept), c.figure) << c.bytes;
  }
}

using namespace transfer_scenario;

const DatedFile kTool{"FILES/TOOL.ZIP", std::string(3000, 't')};
const std::string kToolDownload = Record('S', "C:\\FILES\\TOOL.ZIP", ' ');

TEST(TransferLogTest, EmptyLogShowsTheNoticeAndChangesNothing) {
  BbsSetup setup;
  // Logging is on, so an unchanged Callers.log means that no event was written, not that logging
  // was off.
  setup.logTransfers = true;
  setup.logs = {""};
  ScenarioResult result = RunTransfers(setup, {});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.local.find("No File Transfer recorded, No Records to update!"),
            std::string::npos);
  EXPECT_NE(result.caller.find("No File Transfer recorded, No records to update!"),
            std::string::npos);
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), kDoorInfo);
  EXPECT_EQ(result.File("BBS/Callers.log"), kCallersHead);
}

TEST(TransferLogTest, OnlyWholeRecordsAreRead) {
  struct Case {
    std::string log;
    const char* downloads;
  };
  // A record is 236 bytes: two make 472, and the 28 bytes after them in the second case are
  // ignored, so both cases go from 20 to 22 downloads. nullptr marks the case that credits
  // nothing.
  const Case cases[] = {
      {kToolDownload + kToolDownload, "22"},                         // 472 bytes
      {kToolDownload + kToolDownload + std::string(28, 'x'), "22"},  // 500 bytes
      {kToolDownload.substr(0, 100), nullptr},                       // no whole record
  };
  for (const Case& c : cases) {
    BbsSetup setup;
    setup.logs = {c.log};
    ScenarioResult result = RunTransfers(setup, {kTool});
    EXPECT_EQ(result.exitCode, 0) << c.log.size();
    if (c.downloads) {
      EXPECT_EQ(DoorInfoLine(result, 13), c.downloads) << c.log.size();
    } else {
      EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), kDoorInfo)
          << "the file is left as the BBS wrote it";
    }
  }
}

TEST(TransferLogTest, AbortedDownloadCountsButNotAsCompleted) {
  BbsSetup setup;
  setup.logTransfers = true;
  setup.logs = {Record('S', "C:\\FILES\\TOOL.ZIP", 'A'), Record('S', "C:\\FILES\\TOOL.ZIP", 'D')};
  ScenarioResult result = RunTransfers(setup, {kTool});
  EXPECT_EQ(result.exitCode, 0);
  // Both transfers count as downloads and bytes; only the finish uses up one
  // of the day's downloads.
  EXPECT_EQ(DoorInfoLines(result, {13, 26, 28, 30}),
            (std::vector<std::string>{"22", "3", "7000", "206"}));
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"), kFileListHead);
  EXPECT_EQ(result.File("BBS/Callers.log"),
            kCallersHead +
                "        TOOL.ZIP was aborted during downloading using Corvane\r\n"
                "        TOOL.ZIP was Finished downloaded From prevoius abort (Corvane)\r\n");
}

TEST(TransferLogTest, TwoTransfersInOneRunWriteEachCountOnce) {
  BbsSetup setup;
  setup.logs = {Record('R', "C:\\UPLOAD\\ONE.ZIP", ' ', "The first upload") + kToolDownload,
                Record('R', "C:\\UPLOAD\\TWO.ZIP", ' ', "The second upload")};
  ScenarioResult result = RunTransfers(setup, {kTool,
                                               {"UPLOAD/ONE.ZIP", std::string(1500, '1')},
                                               {"UPLOAD/TWO.ZIP", std::string(2500, '2')}});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(DoorInfoLines(result, {12, 13, 26, 28, 29, 30}),
            (std::vector<std::string>{"12", "21", "3", "4000", "104", "203"}));
  EXPECT_EQ(Count(result.File("UPLOAD/Sffiles.bbs"), "\r\n"), 3);
}

TEST(TransferLogTest, EventLinesAreCutAtSeventyCharacters) {
  BbsSetup setup;
  setup.logTransfers = true;
  // A finished upload with no recorded description is not asked for one.
  setup.logs = {Record('R', "C:\\UPLOAD\\LONGNAME.ZIP", 'D') +
                Record('S', "C:\\UPLOAD\\LONGNAME.ZIP", 'D') + kToolDownload +
                Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ', "Space game with sources")};
  ScenarioResult result =
      RunTransfers(setup, {kTool, {"UPLOAD/LONGNAME.ZIP", "long"}, {"UPLOAD/GAME.ZIP", "game"}});
  EXPECT_EQ(result.exitCode, 0);
  // The eight leading blanks count towards the seventy, CR LF does not: 8 + 12 for the name + 50
  // of text. A successful upload pads its name to twelve characters, hence the five blanks after
  // GAME.ZIP.
  EXPECT_EQ(result.File("BBS/Callers.log"),
            kCallersHead +
                "        LONGNAME.ZIP was Finished uploaded from previous abort (Corvan\r\n"
                "        LONGNAME.ZIP was Finished downloaded From prevoius abort (Corv\r\n"
                "        TOOL.ZIP was successfully downloaded using Corvane\r\n"
                "        GAME.ZIP     was successfully uploaded using Corvane\r\n");
  EXPECT_EQ(Count(result.caller, " is inadequate."), 0);
}

TEST(TransferLogTest, SilenceAtADescriptionPromptCreditsTheRestThenEnds) {
  BbsSetup setup;
  setup.logs = {Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ') + kToolDownload};
  ScenarioResult result = RunTransfers(setup, {kTool, {"UPLOAD/GAME.ZIP", "game"}});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(result.virtualMs, 180000u);
  EXPECT_EQ(Count(result.caller, " Your being reported to the Sysop."), 1);
  const std::string list = result.File("UPLOAD/Sffiles.bbs");
  // The description starts after 33 characters of the entry. The upload is still listed and
  // counted with this text in place of a description.
  EXPECT_EQ(LineOf(list, 2).substr(33), "No File Description!");
  EXPECT_EQ(DoorInfoLine(result, 12), "11");
  EXPECT_EQ(DoorInfoLine(result, 13), "21");
  EXPECT_EQ(result.File("BBS/Callers.log"),
            kCallersHead +
                "        No File Description given, Caller not responding at keyboard\r\n"
                "         Corvane terminated because of no responce from caller.\r\n");
}

// The caller hangs up at the upload's description prompt: the download
// before it was credited and goes back to the BBS; the upload and the
// record after it are not credited.
TEST(TransferLogTest, LostCarrierWritesBackWhatWasCreditedAndNothingMore) {
  BbsSetup setup;
  setup.logs = {kToolDownload + Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ') + kToolDownload};
  std::vector<SimEvent> events(2);
  events[0].kind = SimEvent::kCarrierDown;
  events[0].afterMs = 100;
  events[1].kind = SimEvent::kCallerBytes;
  events[1].afterMs = 200;
  events[1].bytes = "x";
  ScenarioResult result = RunTransfers(setup, {kTool, {"UPLOAD/GAME.ZIP", "game"}}, events);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(DoorInfoLines(result, {12, 13, 26, 28, 30}),
            (std::vector<std::string>{"10", "21", "3", "4000", "203"}));
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"), kFileListHead);
  EXPECT_EQ(result.File("BBS/Callers.log"),
            kCallersHead + "        Caller Dropped Carrier While using Corvane\r\n");
}

}  // namespace
