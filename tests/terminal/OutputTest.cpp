#include "terminal/Output.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct PadCase {
  std::string text;
  std::size_t width;
  std::string expected;
};

TEST(PadRightTest, CutsOrPadsToExactlyTheWidth) {
  const std::string eighty(80, 'x');
  const PadCase cases[] = {
      {"abc", 5, "abc  "},
      {eighty + "y", 80, eighty},
      {"abc", 3, "abc"},
      {"", 4, "    "},
      {"abc", 0, ""},
      {"ab ", 2, "ab"},
  };
  for (const PadCase& c : cases) {
    EXPECT_EQ(std::string(PadRight(c.text, c.width).View()), c.expected)
        << "'" << c.text << "' to " << c.width;
  }
}

TEST(PadRightTest, WidthStopsAt255) {
  EXPECT_EQ(PadRight("a", 300).Length(), 255u);
}

TEST(TrimRightTest, DropsOnlyTrailingBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"   ", ""}, {"ab  ", "ab"}, {"  ab", "  ab"}, {"a b ", "a b"}, {"", ""}, {"ab\t", "ab\t"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(std::string(TrimRight(text).View()), expected) << "'" << text << "'";
  }
}

}  // namespace
