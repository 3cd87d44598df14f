/*
 * Exercises the conversions between text and integers. A parameterised table drives the 32-bit
 * conversion, two local tables drive the 64-bit decimal ones, and the last test goes the other
 * way, from number to text. The tables cover the accepted syntax as well as the range limits, and
 * their failure messages carry the text that was tried.
 */
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
  std::string text;
  bool converts;
  int32_t value;
};

class ConvertNumberTable : public testing::TestWithParam<NumberCase> {};

TEST_P(ConvertNumberTable, GivesTheValueOrFailsWithZero) {
  const NumberCase& c = GetParam();
  // Starts at a number that no case expects, so the second check shows that a failed conversion
  // writes 0 instead of leaving the output as it was.
  int32_t value = 12345;
  // The quotes in the message make blanks visible, so that "17 " can be told from "17".
  EXPECT_EQ(ConvertNumber(c.text, &value), c.converts) << '"' << c.text << '"';
  EXPECT_EQ(value, c.converts ? c.value : 0) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertNumberTable,
    testing::Values(
        NumberCase{"17", true, 17}, NumberCase{"0", true, 0}, NumberCase{"00", true, 0},
        NumberCase{"  17", true, 17},  // leading blanks are skipped
        NumberCase{"17 ", false, 0},   // a trailing blank fails
        NumberCase{"", false, 0}, NumberCase{"   ", false, 0}, NumberCase{"+5", true, 5},
        NumberCase{"-5", true, -5}, NumberCase{" -5", true, -5},
        NumberCase{"- 5", false, 0},  // nothing between sign and digits
        NumberCase{"-", false, 0}, NumberCase{"+-5", false, 0}, NumberCase{"x3", false, 0},
        NumberCase{"3x", false, 0}, NumberCase{"12.5", false, 0}, NumberCase{"$1F", true, 31},
        NumberCase{"$ff", true, 255},  // hexadecimal digits in either case
        NumberCase{"-$10", true, -16}, NumberCase{"$", false, 0}, NumberCase{"$G", false, 0},
        NumberCase{"1F", false, 0},  // hex digits need the "$"
        NumberCase{"2147483647", true, 2147483647},
        NumberCase{"2147483648", false, 0},  // beyond 32 signed bits
        NumberCase{"-2147483648", true, INT32_MIN}, NumberCase{"-2147483649", false, 0},
        NumberCase{"$7FFFFFFF", true, 2147483647}, NumberCase{"$80000000", false, 0},
        NumberCase{"99999999999999999999", false, 0},
        NumberCase{"0000000000000000000042", true, 42}));

TEST(ConvertDecimal64, TakesAWholeDecimalInSixtyFourBits) {
  const struct {
    const char* text;
    bool converts;
    int64_t value;
  } cases[] = {
      {"40000", true, 40000},
      {"  -17", true, -17},
      {"+10004000", true, 10004000},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"$FFFFF", false, 0},  // decimal only
      {"17 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(ConvertDecimal64(c.text, &value), c.converts) << c.text;
    // The output is compared only after a success; unlike in the 32-bit table, what a failure
    // leaves in it is not checked.
    if (c.converts) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A number out of range still converts here: 9223372036854775808, one past INT64_MAX, gives true
// and INT64_MAX, while ConvertDecimal64 fails on the same text.
TEST(ConvertDecimalSaturated, TakesAWholeDecimalOfAnyLengthHeldAtTheLimit) {
  const struct {
    std::string text;
    bool converts;
    int64_t value;
  } cases[] = {
      {"4294967295", true, 4294967295},
      {"  -17", true, -17},
      {"9223372036854775808", true, INT64_MAX},
      {std::string(300, '1'), true, INT64_MAX},
      {"-" + std::string(40, '9'), true, INT64_MIN},
      {"12x", false, 0},
      {"17 ", false, 0},
      {"$FF", false, 0},
      {"", false, 0},
      {"+", false, 0},
  };
  for (const auto& c : cases) {
    int64_t value = 0;
    EXPECT_EQ(ConvertDecimalSaturated(c.text, &value), c.converts) << c.text;
    if (c.converts) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(DecimalText, HasNoLeadingZerosOrBlanksAndASignWhenNegative) {
  EXPECT_EQ(DecimalText(0).View(), "0");
  EXPECT_EQ(DecimalText(1234).View(), "1234");
  EXPECT_EQ(DecimalText(-7).View(), "-7");
  EXPECT_EQ(DecimalText(32768).View(), "32768");
  // INT64_MIN has no positive counterpart in 64 bits, so printing its digits by negating it first
  // would overflow.
  EXPECT_EQ(DecimalText(INT64_MIN).View(), "-9223372036854775808");
}

}  // namespace
