/*
 * Checks that a BoundedText keeps the leading characters and drops what exceeds its capacity,
 * whether on construction, on appending or on copying between capacities.
 */
#include "base/BoundedText.h"

#include <gtest/gtest.h>

TEST(BoundedText, AssigningALongerTextKeepsItsFirstCharacters) {
  BoundedText<4> text = "38400";
  EXPECT_EQ(text.View(), "3840");
  text += "9";
  EXPECT_EQ(text.View(), "3840");
}

TEST(BoundedText, AppendingStopsAtTheCapacity) {
  BoundedText<5> text = "ab";
  text += "cdefg";
  EXPECT_EQ(text.View(), "abcde");
  BoundedText<8> copy = text;
  copy += '!';
  EXPECT_EQ(copy.View(), "abcde!");
  BoundedText<3> cut = copy;
  EXPECT_EQ(cut.View(), "abc");
}
