#include "transfer/TransferLog.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferLogTest, KilobytesAreWholeThousandsWithOneForAnyFewer) {
  struct Case {
    int32_t bytes;
    int32_t kept;
    int32_t figure;
  };
  const Case cases[] = {
      {1, 0, 1}, {1000, 0, 1}, {1001, 0, 1}, {1999, 0, 1}, {2000, 0, 2},
      {0, 7, 7},  // no bytes yet: the figure stays what it was
      {2147483647, 0, 2147483},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KilobyteFigure(c.bytes, c.kept), c.figure) << c.bytes;
  }
}

}  // namespace
