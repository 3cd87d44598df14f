#include "terminal/TimeLeft.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Numbers.h"
#include "handover/Startup.h"
#include "support/Screen.h"
#include "support/TerminalRig.h"

namespace {

std::string Num(int64_t value) { return std::string(DecimalText(value).View()); }

bool Has(const std::string& stream, const std::string& text) {
  return stream.find(text) != std::string::npos;
}

struct TimeCase {
  const char* name;
  TimeOfDay sessionStart, now;
  unsigned laterMs;  // virtual time passed after the start was noted
  int16_t minutesLeft;
  std::string online, remaining;
  int16_t remainingNumber;  // MinutesRemaining itself, below 0 once the time is up
};

TimeCase gTime;

[[noreturn]] void TimeEntry() {
  BringUpLine();
  Session.ShortName = "Ann";
  Session.MinutesLeft = gTime.minutesLeft;
  RecordSessionStart();
  if (gTime.laterMs == 0) Session.SessionStart = gTime.sessionStart;
  Delay(gTime.laterMs);
  ShowTimeOnline();
  Note(std::string(Session.MinutesOnlineText.View()) + "|" +
       std::string(Session.MinutesRemainingText.View()) + "|" + Num(Session.MinutesRemaining));
  PlatformExit(0);
}

TEST(LimitsTest, TimeOnlineAndMinutesLeft) {
  const TimeCase cases[] = {
      {"12 on, 48 left", {12, 0, 0, 0}, {12, 12, 59, 99}, 0, 60, " 12", " 48", 48},
      {"midnight passed", {}, {23, 58, 0, 0}, 5 * 60 * 1000, 60, "  5", " 55", 55},
      {"a minute over shows 0", {9, 0, 0, 0}, {9, 31, 0, 0}, 0, 30, " 31", "  0", -1},
      {"twenty minutes over shows 0", {9, 0, 0, 0}, {9, 35, 0, 0}, 0, 15, " 35", "  0", -20},
      {"more than three digits", {9, 0, 0, 0}, {9, 0, 30, 0}, 0, 1100, "  0", "1100", 1100},
      {"ten hours on", {8, 0, 0, 0}, {18, 0, 0, 0}, 0, 999, "600", "399", 399},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    gLine = CallerLine{};
    gTime = c;
    Scenario scenario = RigScenario();
    scenario.sim.startTime = c.now;
    ScenarioResult r = RunScenario(scenario, TimeEntry);
    ASSERT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_TRUE(
        Has(r.local, "[" + c.online + "|" + c.remaining + "|" + Num(c.remainingNumber) + "]"))
        << r.local;
    const std::string notice = "Ann, You have been on Cor-Vane " + c.online + " minutes and have " +
                               c.remaining + " minutes left.";
    int row = -1, col = -1;
    const Screen caller = RenderCaller(r.caller);
    ASSERT_TRUE(caller.Find(notice, &row, &col)) << caller.Text();
    EXPECT_EQ(col, 0);
    EXPECT_EQ(caller.ColorAt(row, 31), 15);
    EXPECT_EQ(caller.ColorAt(row, 3), 10);
    EXPECT_TRUE(Has(r.local, std::string(160, ' ') + notice + "\r\n")) << r.local;
  }
}

[[noreturn]] void OutOfTimeEntry() {
  BringUpLine();
  ShowOutOfTime();
  Note("back");
  PlatformExit(0);
}

TEST(LimitsTest, OutOfTimeWaitsForEnterAndReturns) {
  gLine = CallerLine{};
  Scenario scenario = RigScenario();
  scenario.sim.events.push_back(CallerBytes(2000, "\r"));
  ScenarioResult r = RunScenario(scenario, OutOfTimeEntry);
  ASSERT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_TRUE(Has(r.local, "\r\nSorry, You are out of time\r\n")) << r.local;
  EXPECT_TRUE(Has(r.local, "\r\n[back]")) << r.local;
  EXPECT_TRUE(RenderCaller(r.caller).Find("Sorry, You are out of Time."));
  EXPECT_GE(r.virtualMs, 2000u);
}

}  // namespace
