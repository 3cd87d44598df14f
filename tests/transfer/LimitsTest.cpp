/*
 * Tests the daily download limit and the upload/download ratio at three levels: the bare rule,
 * each check on a line that is already up, and the whole door started from its files. A check that
 * passes returns to its entry, which then prints a note; a check that fails ends the program
 * itself. Both ways exit with 0, so the tests tell them apart by the note and by the line added to
 * Callers.log.
 */
#include "transfer/Limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Numbers.h"
#include "handover/Startup.h"
#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Screen.h"
#include "support/TerminalRig.h"

namespace {

const std::string kDailyLog = "        Corvane Terminated - Downloads per Day exceeded.\r\n";
const std::string kRatioLog = "        Corvane Terminated - Uploads\\Download Ratio exceeded.\r\n";

std::string Num(int64_t value) { return std::string(DecimalText(value).View()); }

bool Has(const std::string& stream, const std::string& text) {
  return stream.find(text) != std::string::npos;
}

struct RatioCase {
  int16_t uploads, downloads, ratio;
  bool allowed;
};

TEST(LimitsTest, RatioRule) {
  // The rule is uploads, at least 1, times the ratio, compared with the downloads: 2 x 3 = 6
  // allows 6 but not 7. The product is held in 16 bits, so 400 x 99 = 39,600 becomes 39,600 -
  // 65,536 = -25,936, and a negative product passes whatever the downloads are.
  const RatioCase cases[] = {
      {0, 3, 3, true},  // no uploads count as one
      {0, 4, 3, false},        {2, 6, 3, true},
      {2, 7, 3, false},        {0, 0, 0, true},  // ratio 0: only while nothing was downloaded
      {5, 1, 0, false},        {400, 30000, 99, true},  // 39,600 wraps negative: the check passes
      {300, 29701, 99, false},                          // 29,700 still fits
      {300, 29700, 99, true},  {-1, 500, 1, true},      // negative counts pass
      {1, -5, 1, true},
  };
  for (const RatioCase& c : cases) {
    EXPECT_EQ(RatioAllows(c.uploads, c.downloads, c.ratio), c.allowed)
        << c.uploads << " up, " << c.downloads << " down, ratio " << c.ratio;
  }
}

// The caller's values a check sees, handed to the child through the fork.
struct Counts {
  // The order of these fields matters, because the cases below fill them by position. Counts{4, 4}
  // sets the two daily values and leaves the others at their defaults.
  int16_t dlPerDay = 10, dlToday = 0;
  int16_t uploads = 0, downloads = 0, runUploads = 0, runDownloads = 0, ratio = 3;
};
Counts gCounts;

// Writes the values straight into Session and Config instead of reading the door's files, so the
// entries need no configuration on disk.
void SetCounts() {
  Session.ShortName = "Ann";
  Session.DlPerDay = gCounts.dlPerDay;
  Session.DlToday = gCounts.dlToday;
  Session.TotalUploads = gCounts.uploads;
  Session.TotalDownloads = gCounts.downloads;
  Session.RunUploads = gCounts.runUploads;
  Session.RunDownloads = gCounts.runDownloads;
  Config.RatioLimit = gCounts.ratio;
}

[[noreturn]] void DailyEntry() {
  BringUpLine();
  SetCounts();
  CheckDailyDownloads();
  // Missing from the output when the limit was reached, since CheckDailyDownloads does not return
  // then.
  Note("within the limit");
  PlatformExit(0);
}

[[noreturn]] void RatioEntry() {
  BringUpLine();
  SetCounts();
  CheckRatio();
  // Noted after the check, so that a check which added the run's counts to the stored totals would
  // show up here.
  Note("within the ratio, " + Num(Session.TotalUploads) + " up, " + Num(Session.TotalDownloads) +
       " down");
  PlatformExit(0);
}

struct DailyCase {
  int16_t perDay, today;
  bool ends;
};

TEST(LimitsTest, TheDailyLimitIsReachedNotOnlyExceeded) {
  // The limit counts as used up when today's number equals it: 5 of 5 ends the program, 4 of 5
  // does not. With a limit of 0 even a caller without downloads is turned away.
  const DailyCase cases[] = {{0, 0, true}, {5, 5, true}, {5, 6, true}, {5, 4, false}};
  for (const DailyCase& c : cases) {
    SCOPED_TRACE(Num(c.today) + " of " + Num(c.perDay));
    gLine = CallerLine{};
    gCounts = Counts{};
    gCounts.dlPerDay = c.perDay;
    gCounts.dlToday = c.today;
    ScenarioResult r = RunScenario(RigScenario(), DailyEntry);
    ASSERT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_EQ(Has(r.local, "[within the limit]"), !c.ends);
    // The old log must still be there in full, with the new line after it or nothing added.
    EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog + (c.ends ? kDailyLog : ""));
    if (!c.ends) continue;
    const std::string exceeded = " You have exceeded your download per day limit.";
    EXPECT_TRUE(Has(r.caller, "Ann\x1B[1;31m" + exceeded + "   \r"));
    // The sentence has 35 characters, and 45 blanks fill it up to a full row of 80.
    EXPECT_TRUE(Has(r.caller, "\rYou are being Returned to Spitfire." + std::string(45, ' ')));
    EXPECT_TRUE(Has(r.local,
                    "Ann You have exceeded your download per day limit.\r\n"
                    "You Are being returned to Spitfire.\r\n\r\n"));
  }
}

struct RatioRunCase {
  const char* name;
  Counts counts;
  bool ends;
};

TEST(LimitsTest, TheRatioCountsWhatTheRunCreditedWithoutChangingTheValuesRead) {
  // Stored and run counts are added before they are compared. With 3 downloads stored, one more
  // makes 4 against 1 x 3 = 3 and ends the program; two uploads in the same run raise the
  // allowance to 2 x 3 = 6, and the 4 pass.
  const RatioRunCase cases[] = {
      {"3 downloads on no uploads", {10, 0, 0, 3, 0, 0, 3}, false},
      {"a fourth download in the run", {10, 0, 0, 3, 0, 1, 3}, true},
      {"uploads in the run earn more", {10, 0, 0, 3, 2, 1, 3}, false},
      {"ratio 0 with nothing downloaded", {10, 0, 0, 0, 0, 0, 0}, false},
      {"ratio 0 after one download", {10, 0, 0, 0, 0, 1, 0}, true},
      {"99 times 400 wraps negative", {10, 0, 400, 30000, 0, 0, 99}, false},
  };
  for (const RatioRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    gLine = CallerLine{};
    gCounts = c.counts;
    Scenario scenario = RigScenario();
    // Answers the Enter prompt of the ratio notice. In the cases that pass, nothing needs it.
    scenario.sim.events.push_back(CallerBytes(500, "\r"));
    ScenarioResult r = RunScenario(scenario, RatioEntry);
    ASSERT_EQ(r.exitCode, 0) << r.failure;
    const std::string passed = "[within the ratio, " + Num(c.counts.uploads) + " up, " +
                               Num(c.counts.downloads) + " down]";
    EXPECT_EQ(Has(r.local, passed), !c.ends) << r.local;
    EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog + (c.ends ? kRatioLog : ""));
  }
}

// A small BBS the whole door starts in: a caller on COM1 without ANSI.
Scenario Bbs(const Counts& counts) {
  Scenario scenario;
  scenario.files["DOOR/Corvane.cfg"] =
      DosLines({"Test BBS", "", "C:\\BBS", "C:\\DOOR", "C:\\UPLOADS", "N", Num(counts.ratio), "Y",
                "N", "DOOR"});
  scenario.files["DOOR/SFDOORS.DAT"] = DosLines(Changed(kAnn, {{12, Num(counts.uploads)},
                                                               {13, Num(counts.downloads)},
                                                               {25, Num(counts.dlPerDay)},
                                                               {26, Num(counts.dlToday)}}));
  scenario.files["DOOR/Corfiles.cfg"] = "C:\\FILES            Files                          0\r\n";
  scenario.files["FILES/Sffiles.bbs"] = "";
  scenario.files["UPLOADS/Sffiles.bbs"] = "";
  scenario.files["BBS/Callers.log"] = kOldCallersLog;
  return scenario;
}

void ExpectEndedWithoutGoodbye(const ScenarioResult& r, const Scenario& scenario,
                               const std::string& logLine) {
  EXPECT_EQ(r.exitCode, 0) << r.failure << r.local;
  EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog + logLine);
  // The caller's file must come back byte for byte as it was, because an ended session has nothing
  // to credit.
  EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), scenario.files.at("DOOR/SFDOORS.DAT"));
  EXPECT_FALSE(Has(r.caller, "GOODBYE"));
  EXPECT_FALSE(Has(r.caller, "Returning to Spitfire BBS !"));
  EXPECT_FALSE(Has(r.local, "Returning to Spitfire BBS !"));
  ASSERT_FALSE(r.mcr.empty());
  // Looks at the DTR bit alone, so the other modem control bits are free to differ.
  EXPECT_EQ(r.mcr.back() & 0x01, 0x01) << "DTR stays up for the BBS";
}

TEST(LimitsTest, DownloadsUsedUpEndTheDoorBeforeTheWelcome) {
  // Covers a limit of 0 and a limit of 4 that is exactly used up.
  for (const Counts counts : {Counts{0, 0}, Counts{4, 4}}) {
    SCOPED_TRACE(Num(counts.dlToday) + " of " + Num(counts.dlPerDay));
    Scenario scenario = Bbs(counts);
    ScenarioResult r = RunScenario(scenario);
    ExpectEndedWithoutGoodbye(r, scenario, kDailyLog);
    // The greeting must be absent, which shows that the daily check runs before the welcome
    // screen.
    EXPECT_FALSE(Has(r.caller, "Hello, "));
    EXPECT_TRUE(Has(r.caller, "download per day limit."));
  }
}

TEST(LimitsTest, RatioExceededEndsTheDoorAfterTheWelcomesEnter) {
  Counts counts;
  counts.uploads = 1;
  // One upload at ratio 3 allows three downloads, so the fourth is the smallest number that breaks
  // the rule.
  counts.downloads = 4;
  counts.ratio = 3;
  Scenario scenario = Bbs(counts);
  // Two separate Enters are needed, because the ratio is checked only after the welcome has been
  // answered, and its notice then waits for a key of its own.
  scenario.sim.events.push_back(CallerBytes(1000, "\r"));  // the welcome's Enter
  scenario.sim.events.push_back(CallerBytes(1000, "\r"));  // the ratio notice's Enter
  ScenarioResult r = RunScenario(scenario);
  ExpectEndedWithoutGoodbye(r, scenario, kRatioLog);

  // Renders from the last clear-screen on, so the rows belong to the notice alone. If no clear had
  // been sent, rfind would return npos and substr would throw.
  const Screen caller = RenderCaller(r.caller.substr(r.caller.rfind("\x1B[2J")));
  int row = -1;
  ASSERT_TRUE(caller.Find("Ann, Your Upload/Download Ratio has been exceeded !", &row))
      << caller.Text();
  EXPECT_EQ(caller.Row(row + 1), "");
  EXPECT_EQ(caller.Row(row + 2), "Your privilege to use Corvane and Bimodem has Expired,");
  EXPECT_EQ(caller.Row(row + 3),
            "You will be returned to Spitfire Where you will need to Upload some files");
  EXPECT_EQ(caller.Row(row + 4), "to have your Privilege restored.");
  EXPECT_TRUE(caller.Find("Returning to Spitfire BBS.")) << caller.Text();
  EXPECT_TRUE(Has(r.local, "to have you Privilege restored."));
}

}  // namespace
