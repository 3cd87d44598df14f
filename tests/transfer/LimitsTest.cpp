#include "transfer/Limits.h"

#include <gtest/gtest.h>

namespace {

struct RatioCase {
  int16_t uploads, downloads, ratio;
  bool allowed;
};

TEST(LimitsTest, RatioRule) {
  const RatioCase cases[] = {
      {0, 3, 3, true},         // no uploads count as one
      {0, 4, 3, false},
      {2, 6, 3, true},
      {2, 7, 3, false},
      {0, 0, 0, true},         // ratio 0: only while nothing was downloaded
      {5, 1, 0, false},
      {400, 30000, 99, true},  // 39,600 wraps negative: the check passes
      {300, 29701, 99, false}, // 29,700 still fits
      {300, 29700, 99, true},
      {-1, 500, 1, true},      // negative counts pass
      {1, -5, 1, true},
  };
  for (const RatioCase& c : cases) {
    EXPECT_EQ(RatioAllows(c.uploads, c.downloads, c.ratio), c.allowed)
        << c.uploads << " up, " << c.downloads << " down, ratio " << c.ratio;
  }
}

}  // namespace
