/*
 * Feeds short byte streams to the renderers and checks the resulting text, colours, cursor and
 * counters. Most go through the caller's terminal; the last one covers the local console, where
 * escape bytes are shown and colours come from a separate list.
 */
#include "support/Screen.h"

#include <gtest/gtest.h>

#include <string>

TEST(Screen, CarriageReturnLineFeedAndBackspaceMoveWithoutErasing) {
  // "J" overwrites the "H", and the LF leaves the cursor in column 1 until the CR. Two backspaces
  // then take it from column 5 to 3, so "XY" replaces "ld".
  Screen s = RenderCaller("Hello\rJ\n\rWorld\b\bXY");
  EXPECT_EQ(s.Row(0), "Jello");
  EXPECT_EQ(s.Row(1), "WorXY");
  EXPECT_EQ(s.Rows(), 2);
}

TEST(Screen, LineFeedAloneKeepsTheColumn) {
  Screen s = RenderCaller("abc\ndef");
  EXPECT_EQ(s.Row(1), "   def");
}

TEST(Screen, WritingTheEightiethColumnWrapsAtOnce) {
  std::string padded(80, '-');
  // After the 80th dash the cursor is already on row 1, so the CR returns to the start of that row
  // and "next" leaves the dashes alone.
  Screen s = RenderCaller(padded + "\rnext");
  EXPECT_EQ(s.Row(0), padded);
  EXPECT_EQ(s.Row(1), "next");
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(Screen, ClearEmptiesTheScreenAndHomesTheCursor) {
  for (const char* clear : {"\x1b[2J", "\f"}) {
    Screen s = RenderCaller(std::string("old\r\nrows") + clear + "new");
    EXPECT_EQ(s.Rows(), 1) << clear;
    EXPECT_EQ(s.Row(0), "new");
    EXPECT_EQ(s.Clears(), 1);
  }
}

TEST(Screen, ColoursOfTheDoorsTableArePcColoursPerCell) {
  // Each entry as the door sends it, and the PC colour it stands for.
  struct Case {
    const char* escape;
    int pc;
  };
  const Case cases[] = {{"0;34", 1},  {"0;32", 2},  {"0;36", 3},  {"0;31", 4},
                        {"0;35", 5},  {"0;33", 6},  {"0;37", 7},  {"1;30", 8},
                        {"1;34", 9},  {"1;32", 10}, {"1;36", 11}, {"1;31", 12},
                        {"1;35", 13}, {"1;33", 14}, {"1;37", 15}, {"0", -1}};
  for (const Case& c : cases) {
    // The "a" before the escape shows that a colour change leaves cells already written alone.
    Screen s = RenderCaller(std::string("a\x1b[") + c.escape + "mb");
    EXPECT_EQ(s.ColorAt(0, 0), -1) << c.escape;
    EXPECT_EQ(s.ColorAt(0, 1), c.pc) << c.escape;
    EXPECT_EQ(s.Row(0), "ab") << "an escape must not leave text behind";
  }
}

TEST(Screen, ColourStaysAcrossLinesUntilReset) {
  // Row 1 holds "two!z": the "o" at column 2 is still yellow, the "!" at 3 comes after the reset,
  // and the "z" at 4 has ANSI background 4, which is PC colour 1.
  Screen s = RenderCaller("\x1b[1;33mone\r\ntwo\x1b[0m!\x1b[44mz");
  EXPECT_EQ(s.ColorAt(1, 2), 14);
  EXPECT_EQ(s.ColorAt(1, 3), -1);
  EXPECT_EQ(s.BackgroundAt(1, 4), 1);
}

TEST(Screen, BellsAreCountedAndNotShown) {
  Screen s = RenderCaller("a\a\ab");
  EXPECT_EQ(s.Bells(), 2);
  EXPECT_EQ(s.Row(0), "ab");
}

TEST(Screen, FindGivesTheRowAndColumn) {
  Screen s = RenderCaller("first\r\n  second line");
  int row = -1, col = -1;
  // An ASSERT, since row and col mean nothing when the text is not found.
  ASSERT_TRUE(s.Find("second", &row, &col));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 2);
  EXPECT_FALSE(s.Find("third"));
}

TEST(Screen, LocalConsoleShowsControlBytesAndAppliesColourOperations) {
  // "A" in yellow, then ESC shown as its character in normal, then a clear.
  std::string transcript = "A\x1b[0mB\r\n\fC";
  // The first 7 bytes end with the CR, so the clear is left out and row 0 can still be looked at.
  // Offset 1 resets the colour right after the "A".
  Screen s = RenderLocal(std::string_view(transcript).substr(0, 7), {14, -1}, {0, 1});
  EXPECT_EQ(s.Row(0), "A\x1b[0mB");
  EXPECT_EQ(s.ColorAt(0, 0), 14);
  EXPECT_EQ(s.ColorAt(0, 1), -1);
  // With no colour operations the whole transcript is fed at once, and the form feed leaves only
  // the "C".
  Screen cleared = RenderLocal(transcript, {}, {});
  EXPECT_EQ(cleared.Rows(), 1);
  EXPECT_EQ(cleared.Row(0), "C");
}
