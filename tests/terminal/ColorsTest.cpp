/*
 * Checks the ANSI colour escapes and the rule that a colour already in force sends nothing.
 * AnsiColor depends on two globals, Session.AnsiOn and LastColor, so the fixture saves both, gives
 * each test a known start and puts them back afterwards.
 */
#include "terminal/Colors.h"

#include <gtest/gtest.h>
#include <string>
#include "session/SessionState.h"

namespace {

class AnsiColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Session.AnsiOn;
    savedLast_ = LastColor;
    // No escape equals this text, so the first colour a test asks for is never held back as a
    // repeat.
    LastColor = "none";
  }
  void TearDown() override {
    Session.AnsiOn = saved_;
    LastColor = savedLast_;
  }
  bool saved_ = false;
  BoundedText<17> savedLast_;
};

TEST_F(AnsiColorTest, EveryEntryGivesItsEscape) {
  Session.AnsiOn = true;
  const char* entries[17] = {"0",    "0;34", "0;32", "0;36", "0;31", "0;35", "0;33", "0;37", "1;30",
                             "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37", "0"};
  for (int index = 0; index < 17; ++index) {
    // Without this reset an entry's result would depend on the one before it.
    LastColor = "none";
    EXPECT_EQ(AnsiColor(static_cast<ColorIndex>(index)).View(),
              std::string("\x1B[") + entries[index] + "m")
        << "colour " << index;
  }
}

TEST_F(AnsiColorTest, TheSameColourTwiceGivesOneEscape) {
  Session.AnsiOn = true;
  EXPECT_EQ(AnsiColor(14).View(), "\x1B[1;33m");
  EXPECT_EQ(AnsiColor(14).View(), "");
  EXPECT_EQ(AnsiColor(12).View(), "\x1B[1;31m");
  // What is remembered is the whole escape, not the index, which is why entries with the same text
  // count as one colour.
  EXPECT_EQ(LastColor.View(), "\x1B[1;31m");
}

// Entries 0 and 16 share a text, so a change between them sends nothing.
TEST_F(AnsiColorTest, PlainResetAndNoneAreTheSameEscape) {
  Session.AnsiOn = true;
  EXPECT_EQ(AnsiColor(0).View(), "\x1B[0m");
  EXPECT_EQ(AnsiColor(16).View(), "");
}

TEST_F(AnsiColorTest, WithAnsiOffNothingIsEverProduced) {
  Session.AnsiOn = false;
  for (int index = 0; index < 17; ++index) {
    EXPECT_EQ(AnsiColor(static_cast<ColorIndex>(index)).View(), "") << "colour " << index;
  }
}

// A caller whose ANSI was off has LastColor empty; the first colour after it
// still comes out.
TEST_F(AnsiColorTest, EscapeComesBackAfterAnEmptyCandidate) {
  Session.AnsiOn = false;
  // Called only for its effect on LastColor; the result is dropped.
  AnsiColor(9);
  Session.AnsiOn = true;
  EXPECT_EQ(AnsiColor(9).View(), "\x1B[1;34m");
}

TEST_F(AnsiColorTest, AnIndexPastTheTableIsTheNoneEntry) {
  Session.AnsiOn = true;
  EXPECT_EQ(AnsiColor(200).View(), "\x1B[0m");
}

}  // namespace
