/*
 * Checks that a DOS date and time pack into 32 bits, date above time, so that later moments
 * compare greater.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"

TEST(DosClock, PackedDateAndTimeHoldTheirBitFields) {
  // 2026-12-22 10:15:37: seconds are halved.
  uint32_t packed = PackDosDateTime({2026, 12, 22, 2}, {10, 15, 37, 99});
  // 2026 - 1980 = 46.
  EXPECT_EQ(packed >> 16, (46u << 9) | (12u << 5) | 22u);
  EXPECT_EQ(packed & 0xFFFF, (10u << 11) | (15u << 5) | 18u);
  EXPECT_LT(PackDosDateTime({2026, 12, 22, 2}, {10, 15, 36, 0}),
            PackDosDateTime({2026, 12, 22, 2}, {10, 15, 38, 0}));
}
