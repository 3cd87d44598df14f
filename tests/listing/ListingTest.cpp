/*
 * Runs the door with a scripted caller who lists one file area, and checks what reaches the
 * caller's line and the local screen. The helpers make a list of numbered lines and wrap the
 * listing's keys in those that lead to it and back out, so a test gives just the list and the
 * answers to its prompts. Order is checked by offsets in the raw output, position and colour by
 * cutting it into pages and rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/DoorScenario.h"

namespace {

constexpr int kGreen = 2, kYellow = 14;
const std::string kPagePrompt = "> to quit the listing !";
// The page prompt also has "to continue", but followed by "the listing", so the "!" here keeps the
// two prompts apart.
const std::string kEnterPrompt = "to continue !";

std::string Numbered(int n) {
  char line[24];
  std::snprintf(line, sizeof line, "LINE %03d", n);
  return line;
}

std::string FileOfLines(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) file += Numbered(i) + "\r\n";
  return file;
}

// The caller opens the file menu and lists the first area, then types keys.
ScenarioResult ListFirstArea(const std::string& list, const std::string& keys) {
  DoorOptions options;
  options.firstAreaList = list;
  // Enter passes the welcome screen, and R and Q leave the file menu and the door. The keys
  // between must answer exactly the prompts of the listing, or R and Q are taken by the wrong one.
  return RunDoor("\rLS" + keys + "RQ", options);
}

TEST(ListingTest, ListOfTwentyThreeLinesPromptsAfterItsLastLine) {
  // A wrong key repeats the page prompt; Enter ends the list, and Enter again
  // answers the press-Enter prompt that follows.
  const ScenarioResult result = ListFirstArea(FileOfLines(23), "x\r\r");
  ASSERT_EQ(result.exitCode, 0);
  for (const std::string* side : {&result.caller, &result.local}) {
    EXPECT_EQ(Count(*side, kPagePrompt), 2);
    const std::size_t last = side->find(Numbered(23));
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(last, side->find(kPagePrompt));
    EXPECT_LT(side->rfind(kPagePrompt), side->find(kEnterPrompt, last));
  }
  const std::string page = PageWith(CallerPages(result), Numbered(1));
  const std::vector<std::string> rows = CallerRows(page);
  const int prompt =
      RowWith(rows, "Press <ENTER> to continue the listing < Q > to quit the listing !");
  EXPECT_EQ(prompt, RowWith(rows, Numbered(23)) + 1);
  // The text has 65 characters, so 15 blanks fill the row to 80.
  EXPECT_EQ(rows[prompt],
            "Press <ENTER> to continue the listing < Q > to quit the listing !" + Blanks(15));
}

TEST(ListingTest, QAtTheFirstPromptDropsTheRestOfAHundredLines) {
  const ScenarioResult result = ListFirstArea(FileOfLines(100), "q\r");
  ASSERT_EQ(result.exitCode, 0);
  for (const std::string* side : {&result.caller, &result.local}) {
    EXPECT_NE(side->find(Numbered(23)), std::string::npos);
    EXPECT_EQ(side->find(Numbered(24)), std::string::npos);
    EXPECT_EQ(side->find(Numbered(100)), std::string::npos);
    EXPECT_EQ(Count(*side, kPagePrompt), 1);
    EXPECT_LT(side->find(kPagePrompt), side->find(kEnterPrompt, side->find(Numbered(23))));
  }
}

TEST(ListingTest, LinesAreShownInEightyColumnsAsTheyStand) {
  const std::string wide = std::string(80, 'A') + std::string(20, 'B');
  const ScenarioResult result = ListFirstArea(wide + "\r\nabc\r\nFILE~1.ZIP  a|b\r\n", "\r");
  ASSERT_EQ(result.exitCode, 0);
  const std::vector<std::string> rows = CallerRows(PageWith(CallerPages(result), "abc"));
  const int first = RowWith(rows, std::string(80, 'A'));
  ASSERT_GE(first, 0);
  // The 100-character line is cut at column 80. Had it wrapped, the row of B's would stand here
  // instead of "abc".
  EXPECT_EQ(rows[first + 1], "abc" + Blanks(77));
  EXPECT_EQ(result.caller.find('B' + std::string(19, 'B')), std::string::npos);
  // "|" and "~" in a file list are data, not markup, on both sides.
  EXPECT_NE(result.caller.find("FILE~1.ZIP  a|b" + Blanks(65)), std::string::npos);
  EXPECT_NE(result.local.find("FILE~1.ZIP  a|b" + Blanks(65)), std::string::npos);
  EXPECT_EQ(result.local.find(std::string(81, 'A')), std::string::npos);
}

TEST(ListingTest, LineColoursGoByLineNumber) {
  const ScenarioResult result = ListFirstArea(FileOfLines(25), "\r\r");
  ASSERT_EQ(result.exitCode, 0);
  const std::string page = PageWith(CallerPages(result), Numbered(1));
  const std::vector<std::string> rows = CallerRows(page);
  const struct {
    int line;
    int color;
  } cases[] = {{1, kYellow}, {7, kYellow}, {8, kGreen}, {9, kYellow}, {24, kGreen}, {25, kYellow}};
  for (const auto& c : cases) {
    const int row = RowWith(rows, Numbered(c.line));
    ASSERT_GE(row, 0) << c.line;
    EXPECT_EQ(CallerColorAt(page, row, 0), c.color) << "line " << c.line;
  }
}

TEST(ListingTest, EmptyListGoesStraightToTheEnterPrompt) {
  const ScenarioResult result = ListFirstArea("", "\r");
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(Count(result.caller, kPagePrompt), 0);
  const std::size_t echo = result.caller.find("S" + Blanks(79) + "\r");
  ASSERT_NE(echo, std::string::npos);
  const std::size_t enter = result.caller.find("Press,", echo);
  ASSERT_NE(enter, std::string::npos);
  // The echo is 81 characters long: "S", 79 blanks and the return. What is left is the output
  // between it and the Enter prompt.
  const std::string between = result.caller.substr(echo + 81, enter - echo - 81);
  EXPECT_NE(between.find("\n\r"), std::string::npos);
  // Capitals are enough to reveal a line of text, and the "m" that ends a colour sequence is not
  // one.
  EXPECT_EQ(between.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos)
      << "no line is shown";
}

}  // namespace
