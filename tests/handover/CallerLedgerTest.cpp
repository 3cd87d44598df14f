#include "handover/CallerLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Numbers.h"
#include "handover/DoorInfo.h"
#include "platform/Console.h"
#include "platform/LedgerFile.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Scenario.h"

namespace {

// The sim's date, the day of the ledger's day counters.
const std::string kToday = "2026-12-22";

// The start-up's reading, Corvane.cfg having chosen SFDOORS.DAT, with the
// ledger's counts taken.
void StartWithLedger() {
  PlatformStart();
  Config.DoorType = "DOOR";
  ReadDoorInfo();
  TakeLedgerCounts();
}

void ReadWithLedger() {
  StartWithLedger();
  ShowLine("[today ", Session.DlToday);
  ShowLine("[bytes ", Session.BytesToday);
  ShowLine("[uploads ", Session.TotalUploads);
  ShowLine("[downloads ", Session.TotalDownloads);
  PlatformExit(0);
}

Scenario WithLedger(const std::vector<std::string>& doorInfo, const std::string& ledger) {
  Scenario scenario;
  scenario.files["DOOR/Machine.cfg"] = "ledger = ../Corvane.ldg\n";
  scenario.files["DOOR/SFDOORS.DAT"] = DosLines(doorInfo);
  if (!ledger.empty()) scenario.files["Corvane.ldg"] = ledger;
  return scenario;
}

// The counters the daily limit and the ratio use are the higher of the
// drop file's and the ledger's, each on its own: a host that keeps no
// counts writes 0 and the ledger's are the truth; a host that does keep
// them may have counted what the door never saw (its own transfers, other
// doors), and the ledger then holds less. Adding the two would count twice
// what both saw.
struct HigherCase {
  const char* name;
  std::string ledger;        // the ledger's lines
  std::vector<int> session;  // downloads today, bytes today, uploads, downloads
};

class LedgerHigherOf : public testing::TestWithParam<HigherCase> {};

TEST_P(LedgerHigherOf, TakesTheHigherOfEachCounter) {
  const HigherCase& c = GetParam();
  // Ann: 1 download and 2,000 bytes today, 10 uploads and 2 downloads in all.
  const std::vector<std::string> ann = Changed(kAnn, {{26, "1"}, {28, "2000"}});
  ScenarioResult result = RunScenario(WithLedger(ann, c.ledger), ReadWithLedger);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  const char* labels[] = {"[today ", "[bytes ", "[uploads ", "[downloads "};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(result.local.find(labels[i] + std::to_string(c.session[i]) + "\r\n"),
              std::string::npos)
        << labels[i] << "\n"
        << result.local;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LedgerHigherOf,
    testing::Values(
        HigherCase{"NoLedgerYet", "", {1, 2000, 10, 2}},
        HigherCase{
            "NotInIt", "8\tAnn Example\t" + kToday + "\t9\t9\t99\t99\t9\t9\n", {1, 2000, 10, 2}},
        HigherCase{"AllHigher",
                   "7\tAnn Example\t" + kToday + "\t4\t9000\t12\t6\t0\t0\n",
                   {4, 9000, 12, 6}},
        HigherCase{"SomeHigher",
                   "7\tANN EXAMPLE\t" + kToday + "\t0\t2500\t3\t5\t0\t0\n",
                   {1, 2500, 10, 5}},
        // Yesterday's downloads do not count against today.
        HigherCase{
            "Yesterday", "7\tAnn Example\t2026-12-21\t9\t90000\t3\t7\t0\t0\n", {1, 2000, 10, 7}},
        HigherCase{"PastTheDoorsRange",
                   "7\tAnn Example\t" + kToday + "\t99999\t9999999999\t70000\t70000\t0\t0\n",
                   {32767, 2147483647, 32767, 32767}}),
    [](const testing::TestParamInfo<HigherCase>& info) { return std::string(info.param.name); });

// Two credit steps of one run: each adds what it credited since the one
// before, and the drop file's write-back raises the drop file's own numbers.
void TwoCreditSteps() {
  StartWithLedger();
  Session.RunUploads = 2;
  Session.RunDownloads = 1;
  Session.DlToday += 1;
  Session.RunDownloadBytes = 500;
  Session.RunUploadK = 4;
  Session.RunDownloadK = 1;
  WriteDoorInfo();
  CreditLedger();
  Session.RunUploads = 3;
  Session.RunUploadK = 9;
  WriteDoorInfo();
  CreditLedger();
  PlatformExit(0);
}

TEST(CallerLedger, EachCreditStepAddsWhatItCreditedOnce) {
  const std::vector<std::string> ann = Changed(kAnn, {{26, "1"}});
  ScenarioResult result = RunScenario(
      WithLedger(ann, "7\tAnn Example\t" + kToday + "\t3\t100\t1\t1\t1\t1\n"), TwoCreditSteps);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  const std::string ledger = result.File("Corvane.ldg");
  EXPECT_NE(ledger.find("\n7\tAnn Example\t" + kToday + "\t4\t600\t4\t2\t10\t2\n"),
            std::string::npos)
      << ledger;
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"),
            DosLines(Changed(
                ann, {{12, "13"}, {13, "3"}, {26, "2"}, {28, "500"}, {29, "109"}, {30, "51"}})));
}

// Another node of the caller credits him between two transfers of this run:
// the next transfer's checks count that too, this run's own credits once,
// and the drop file is still raised by this run's alone.
void AnotherNodeMeanwhile() {
  StartWithLedger();
  Session.RunDownloads = 1;
  Session.RunDownloadsCompleted = 1;
  Session.DlToday += 1;
  Session.RunDownloadBytes = 100;
  WriteDoorInfo();
  CreditLedger();
  LedgerCounts other;
  other.filesToday = 2;
  other.downloads = 2;
  other.uploads = 30;
  std::string error;
  LedgerFault fault = LedgerFault::kNone;
  if (!LedgerAdd(Machine().ledger, {"Ann Example", 7}, kToday, other, &error, &fault))
    ConsoleWrite(error);
  TakeLedgerCounts();
  ShowLine("[today ", Session.DlToday);
  ShowLine("[uploads so far ", Session.TotalUploads + Session.RunUploads);
  ShowLine("[downloads so far ", Session.TotalDownloads + Session.RunDownloads);
  WriteDoorInfo();
  CreditLedger();
  PlatformExit(0);
}

TEST(CallerLedger, WhatAnotherNodeCreditedMeanwhileCountsAtTheNextTransfer) {
  // Ann: 1 download today, 10 uploads and 2 downloads in all; the ledger
  // knows nothing of her yet.
  const std::vector<std::string> ann = Changed(kAnn, {{26, "1"}});
  ScenarioResult result = RunScenario(WithLedger(ann, ""), AnotherNodeMeanwhile);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  // Today: the higher of the drop file's 1 and the other node's 2, and this
  // run's 1; 30 uploads (the other node's) and 3 downloads in all.
  for (const char* shown : {"[today 3\r\n", "[uploads so far 30\r\n", "[downloads so far 3\r\n"})
    EXPECT_NE(result.local.find(shown), std::string::npos) << shown << result.local;
  EXPECT_NE(
      result.File("Corvane.ldg").find("\n7\tAnn Example\t" + kToday + "\t3\t100\t30\t3\t0\t0\n"),
      std::string::npos)
      << result.File("Corvane.ldg");
  EXPECT_EQ(SplitDosLines(result.File("DOOR/SFDOORS.DAT"))[25], "2") << "line 26: 1 + this run's 1";
}

// A ledger that cannot be trusted stops the door before the caller is let
// in, with its reason and the run-time error report.
TEST(CallerLedger, ADamagedLedgerEndsTheDoorWithItsReason) {
  ScenarioResult result = RunScenario(
      WithLedger(kAnn, "7\tAnn Example\tyesterday\t3\t100\t1\t1\t1\t1\n"), ReadWithLedger);
  EXPECT_EQ(result.exitCode, 11) << result.local;
  EXPECT_NE(result.local.find("Corvane.ldg line 1 is damaged: expected user number, name, day "
                              "(YYYY-MM-DD) and six counts, separated by tabs"),
            std::string::npos)
      << result.local;
  EXPECT_NE(result.local.find("Runtime error 11 at ReadLedger (ledger)."), std::string::npos)
      << result.local;
  EXPECT_EQ(result.local.find("[today"), std::string::npos) << result.local;
}

}  // namespace
