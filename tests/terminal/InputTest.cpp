#include "terminal/Input.h"

#include <gtest/gtest.h>

namespace {

struct ElapsedCase {
  TimeOfDay start, end;
  int32_t hundredths;
};

TEST(ElapsedTest, CountsWholeHundredths) {
  const ElapsedCase cases[] = {
      {{12, 0, 0, 0}, {12, 3, 0, 0}, 18000},
      {{12, 0, 0, 37}, {12, 3, 0, 37}, 18000},
      {{12, 0, 0, 99}, {12, 2, 59, 98}, 17899},
      {{10, 59, 59, 99}, {11, 0, 0, 0}, 1},
      {{0, 0, 0, 0}, {23, 59, 59, 99}, 8639999},
      // Across midnight the difference is negative; the watchdog adds a day.
      {{23, 59, 0, 0}, {0, 2, 0, 0}, 18000 - 8640000},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(ElapsedHundredths(c.start, c.end), c.hundredths);
    EXPECT_DOUBLE_EQ(ElapsedSeconds(c.start, c.end), c.hundredths / 100.0);
  }
}

// Sums of hundredths in floating point made some three-minute spans come out
// as 179.99 (00:02:00.03 to 00:05:00.03 among them).
TEST(ElapsedTest, EveryThreeMinuteSpanOfTheDayIsExactlyOneHundredEighty) {
  for (uint16_t minuteOfDay = 0; minuteOfDay + 3 < 24 * 60; ++minuteOfDay) {
    for (uint16_t h = 0; h < 100; ++h) {
      const TimeOfDay start{static_cast<uint16_t>(minuteOfDay / 60),
                            static_cast<uint16_t>(minuteOfDay % 60), 0, h};
      const uint16_t endMinute = minuteOfDay + 3;
      const TimeOfDay end{static_cast<uint16_t>(endMinute / 60),
                          static_cast<uint16_t>(endMinute % 60), 0, h};
      ASSERT_EQ(static_cast<int>(ElapsedSeconds(start, end)), 180)
          << start.hour << ":" << start.minute << ".0" << h;
    }
  }
}

}  // namespace
