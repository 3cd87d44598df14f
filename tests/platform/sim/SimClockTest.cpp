/*
 * Sets a start time and date, lets virtual time pass through Delay, Relax or IdleYield, and reads
 * the clock back; StartAt comes first in each test because the elapsed counts are expected to
 * begin at zero.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/sim/Sim.h"

namespace {
void StartAt(TimeOfDay time, DosDate date) {
  SimSetup setup;
  setup.startTime = time;
  setup.startDate = date;
  SimConfigure(setup);
}
}  // namespace

TEST(SimClock, DelayMovesTheTimeOfDayWithHundredths) {
  StartAt({10, 15, 0, 0}, {2026, 12, 22, 2});
  Delay(96'370);
  TimeOfDay t = GetTimeOfDay();
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 16);
  EXPECT_EQ(t.second, 36);
  EXPECT_EQ(t.hundredths, 37);
  EXPECT_EQ(SimNowMs(), 96'370u);
}

TEST(SimClock, MidnightMovesTheDateOn) {
  struct Case {
    DosDate start;
    DosDate next;
  };
  // 2028 has a February 29 but 2100, a century not divisible by 400, has none; weekday 6 wraps to
  // 0.
  const Case cases[] = {
      {{2026, 12, 22, 2}, {2026, 12, 23, 3}}, {{2026, 12, 31, 4}, {2027, 1, 1, 5}},
      {{2028, 2, 28, 1}, {2028, 2, 29, 2}},   {{2026, 2, 28, 6}, {2026, 3, 1, 0}},
      {{2100, 2, 28, 0}, {2100, 3, 1, 1}},
  };
  for (const Case& c : cases) {
    StartAt({23, 59, 59, 50}, c.start);
    // 600 ms from 23:59:59.50 ends at 00:00:00.10, just past midnight.
    Delay(600);
    TimeOfDay t = GetTimeOfDay();
    DosDate d = GetDate();
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 0);
    EXPECT_EQ(t.hundredths, 10);
    EXPECT_EQ(d.year, c.next.year);
    EXPECT_EQ(d.month, c.next.month);
    EXPECT_EQ(d.day, c.next.day);
    EXPECT_EQ(d.weekday, c.next.weekday);
  }
}

TEST(SimClock, WaitPassesCostTheirVirtualTime) {
  StartAt({12, 0, 0, 0}, {2026, 12, 22, 2});
  // 1,000 calls at 1 us each; IdleYield then adds 10,000 us.
  for (int i = 0; i < 1000; ++i) Relax();
  EXPECT_EQ(SimNowUs(), 1000u);
  IdleYield();
  EXPECT_EQ(SimNowUs(), 11000u);
}
