/*
 * Checks the file menu in its two forms: the full screen drawn on entry, and the short one that
 * follows an invalid key. Each test types keys into a whole run of the door, picks the page that
 * holds a text of the full menu, and compares its rows and colours. The caller's output and the
 * local screen are checked apart, because their spacing, wording and bell differ.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/DoorScenario.h"

namespace {

constexpr int kCyan = 3, kLightBlue = 9, kLightCyan = 11, kLightRed = 12, kWhite = 15;

TEST(FileMenuTest, FullFileMenuShowsBarsTitleOptionsAndTheCurrentArea) {
  const ScenarioResult result = RunDoor("\rLRQ");
  ASSERT_EQ(result.exitCode, 0);

  const std::string page = PageWith(CallerPages(result), "Start Bimodem Transfer");
  const std::vector<std::string> rows = CallerRows(page);
  const int bars = RowWith(rows, Repeat("\xDB", 80));
  // The row above the bars is read next, so a match in row 0 has to stop the test as well.
  ASSERT_GT(bars, 0);
  EXPECT_EQ(rows[bars - 1], Blanks(80));
  EXPECT_EQ(rows[bars + 1], Repeat("\xDB", 80));
  EXPECT_EQ(rows[bars + 2], Repeat("\xDB", 80));
  EXPECT_EQ(CallerColorAt(page, bars, 0), kLightCyan);
  EXPECT_EQ(CallerColorAt(page, bars + 1, 0), kCyan);
  EXPECT_EQ(CallerColorAt(page, bars + 2, 0), kLightBlue);
  // The title art is 33 characters wide and stands between 21 and 26 blanks, which makes 80.
  EXPECT_EQ(rows[bars + 4], Blanks(21) +
                                "\xC9\xCD\xBB \xCB \xCB   \xC9\xCD\xBB    \xC9\xBB\xC9\xBB "
                                "\xC9\xCD\xBB \xC9\xBB\xCB \xCB \xCB" +
                                Blanks(26));
  // Column 21 is where the art begins, here two rows below its first row.
  EXPECT_EQ(CallerColorAt(page, bars + 6, 21), kLightBlue);

  const int options = RowWith(rows, ">..Change Area");
  ASSERT_GT(options, 0);
  EXPECT_EQ(rows[options],
            "  < C >..Change Area  < S >..Show this Area  < R >..Return to Corvane Menu      ");
  // Columns count from 0: the row opens with two blanks, so "<" is in column 2 and the key, after
  // one more blank, in column 4.
  EXPECT_EQ(CallerColorAt(page, options, 2), kLightRed);
  EXPECT_EQ(CallerColorAt(page, options, 4), kWhite);
  std::string bimodem = "              Start Bimodem Transfer from the CorVane Main Menu !";
  bimodem.resize(80, ' ');
  EXPECT_EQ(rows[options + 2], bimodem);
  const int area = RowWith(rows, "Current File Area is ");
  ASSERT_GT(area, options);
  EXPECT_EQ(rows[area], "Current File Area is Games" + Blanks(54));
  EXPECT_EQ(CallerColorAt(page, area, 0), kCyan);
  // "Current File Area is " is 21 characters long, so column 21 is the first letter of the area
  // name.
  EXPECT_EQ(CallerColorAt(page, area, 21), kLightBlue);
  EXPECT_GT(RowWith(rows, Repeat("\xDB", 80), area), area) << "the bars again after the area line";

  const std::vector<std::string> local =
      LocalRows(PageWith(LocalPages(result), "Start Bimodem Transfer"));
  const int localOptions = RowWith(local, ">..Change Area");
  ASSERT_GE(localOptions, 0);
  // The local row is centred with four blanks on both sides, while the caller's has two before and
  // six after.
  EXPECT_EQ(local[localOptions],
            "    < C >..Change Area  < S >..Show this Area  < R >..Return to Corvane Menu    ");
  const int prompt = RowWith(local, "Press Key <");
  ASSERT_GT(prompt, 0);
  // The 38th character is the echo of the R that was typed.
  EXPECT_EQ(local[prompt].substr(0, 38), "     Press Key <C>..<S>..<R>..<?>... R");

  // R from the full file menu leads to the full main menu.
  int mainMenus = 0;
  for (const std::string& p : CallerPages(result))
    mainMenus += p.find("List Available Files!") != std::string::npos;
  // One is drawn at the start and one after R.
  EXPECT_EQ(mainMenus, 2);
}

TEST(FileMenuTest, InvalidKeyIsEchoedInWhiteWithTheCallerBellOnly) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "remote");
    DoorOptions options;
    options.local = local;
    const ScenarioResult result = RunDoor("\rLzRQ", options);
    ASSERT_EQ(result.exitCode, 0);
    const std::string localPage = PageWith(LocalPages(result), "Start Bimodem Transfer");
    EXPECT_NE(localPage.find("Z\r\nInvalid Key Pressed" + Blanks(61)), std::string::npos);
    // This holds in the local run too, unlike at the main menu, where an invalid key does beep on
    // the console.
    EXPECT_EQ(localPage.find('\x07'), std::string::npos) << "the bell is the caller's only";
    // The short menu follows on the same page, without a clear screen between.
    EXPECT_LT(localPage.find("Invalid Key Pressed"), localPage.find("Corvane File Menu"));
    // A local run sends nothing to the caller, so there is no page to look at.
    if (local) continue;
    const std::string page = PageWith(CallerPages(result), "Start Bimodem Transfer");
    // The echoed key and 79 blanks fill the row, and the return goes back to its start.
    EXPECT_NE(page.find("\x07\x1B[1;37mZ" + Blanks(79) + "\r"), std::string::npos)
        << "bell, then the echo in white";
    EXPECT_NE(page.find("Invalid Key Pressed" + Blanks(61)), std::string::npos);
    EXPECT_LT(page.find("Invalid Key Pressed"), page.find("CorVane Mini File Menu"));
  }
}

}  // namespace
