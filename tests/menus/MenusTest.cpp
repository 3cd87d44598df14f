/*
 * Checks how the main menu looks and where its keys lead, with and without the right to log off,
 * over a line and in a local run. Small builders compose the expected rows from frame pieces, and
 * each test compares them or counts full menus in the output of a whole run. Which menu form comes
 * next depends on the keys before it: an invalid key brings the short form, "?" the full one, and
 * a submenu opens in the form of the menu it was called from. Log-off is judged by the callers'
 * log and by the last state of the modem control register.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/DoorScenario.h"

namespace {

constexpr int kGreen = 2, kLightBlue = 9, kWhite = 15, kLightRed = 12, kRed = 4;

// The frame pieces of the main menu's rows 4 to 16.
const std::string kLeft = "    \xB0\xBA";
// The left pieces are 6 and 7 columns wide, the right ones 13 and 9. Together they take 35 of the
// 80 columns, so a change to one piece shifts the rows built from it.
const std::string kRight = "       \xBA     ";
const std::string kInnerLeft = "     \xB0\xBA";
const std::string kInnerRight = "        \xBA";

// Dots and label must add up to 36, or the row is not 80 columns wide. For L that is 15 dots and
// 21 letters, for G 16 and 20.
std::string OptionRow(char key, int dots, const std::string& label) {
  return kLeft + kInnerLeft + "      <" + key + ">" + Repeat(".", dots) + label + kInnerRight +
         kRight;
}

// The reminder must be 44 characters long, the width of the small box around it. That is why the
// shorter text is padded with blanks.
std::string ReminderRow(const std::string& reminder) {
  return kLeft + kInnerLeft + "   \xB3" + reminder + "\xB3" + "    \xBA" + kRight;
}

// What depends on the right to log off: rows 11 and 14, counted from 1, and the keys offered in
// the prompt.
struct LogoffCase {
  bool logoffAllowed;
  std::string row11;
  std::string row14;
  std::string prompt;
};

TEST(MenusTest, MainMenuRowsAndPromptFollowLogoffAllowed) {
  const LogoffCase cases[] = {
      {true, OptionRow('G', 16, "Goodbye and Log Off!"),
       ReminderRow("Please Include File Descriptions on Uploads!"),
       "     Press Key, <L>..<B>..<Q>..<G>..<?>... "},
      {false, kLeft + kInnerLeft + Blanks(53) + "\xBA" + kRight,
       ReminderRow(" Remember to log off through  Spitfire BBS! "),
       "     Press Key, <L>..<B>..<Q>..<?>... "},
  };
  for (const LogoffCase& c : cases) {
    SCOPED_TRACE(c.logoffAllowed ? "with log-off" : "without log-off");
    DoorOptions options;
    options.logoffAllowed = c.logoffAllowed;
    const ScenarioResult result = RunDoor("\rQ", options);
    ASSERT_EQ(result.exitCode, 0);

    const std::string page = PageWith(CallerPages(result), "List Available Files!");
    const std::vector<std::string> rows = CallerRows(page);
    // The L option is the eighth row of the menu, so the first row is seven above it.
    const int top = RowWith(rows, "List Available Files!") - 7;
    ASSERT_GE(top, 0);
    // Entry i is row i + 1 of the menu. An empty string marks a row that is not compared as a
    // whole.
    const std::string expected[20] = {
        Blanks(80),
        Blanks(5) + "\xC9" + Repeat("\xCD", 68) + "\xBB" + Blanks(5),
        Blanks(4) + "\xB0\xBA" + Blanks(68) + "\xBA" + Blanks(5),
        "",
        "",
        "",  // the title art, checked below
        kLeft + Blanks(6) + "\xC9" + Repeat("\xCD", 53) + "\xBB" + kRight,
        OptionRow('L', 15, "List Available Files!"),
        OptionRow('B', 13, "Begin Bimodem Transfer!"),
        OptionRow('Q', 11, "Quit, Return to SpitFire!"),
        c.row11,
        kLeft + kInnerLeft + Blanks(13) + "Please make a Selection!" + Blanks(16) + "\xBA" + kRight,
        kLeft + kInnerLeft + "   \xDA" + Repeat("\xC4", 44) + "\xBF" + "    \xBA" + kRight,
        c.row14,
        kLeft + kInnerLeft + "   \xC0" + Repeat("\xC4", 44) + "\xD9" + "    \xBA" + kRight,
        kLeft + Blanks(5) + "\xB0\xC8" + Repeat("\xCD", 53) + "\xBC" + kRight,
        kLeft + Blanks(5) + Repeat("\xB0", 54) + Blanks(9) + "\xBA" + Blanks(5),
        Blanks(4) + "\xB0\xC8" + Repeat("\xCD", 68) + "\xBC" + Blanks(5),
        Blanks(4) + Repeat("\xB0", 69) + Blanks(7),
        Blanks(80),
    };
    for (int i = 0; i < 20; ++i) {
      if (expected[i].empty()) continue;
      EXPECT_EQ(rows[top + i], expected[i]) << "row " << i + 1;
    }
    // The art rows: the frame, six blanks, and 55 columns drawn from the sixteen
    // line-drawing characters the title art is made of, from column 13.
    const std::string art = "\xD6\xD2\xC4\xBF\xC7\xC1\xBA\xCD\xC8\xBE\xD0\xC2\xB3\xD3\xD9\xC0 ";
    for (int i = 3; i < 6; ++i) {
      const std::string& row = rows[top + i];
      EXPECT_EQ(row.substr(0, 12), kLeft + Blanks(6)) << "row " << i + 1;
      // The art takes columns 12 to 66, counted from 0, and the right frame the 13 columns from 67
      // on.
      EXPECT_EQ(row.substr(67), kRight) << "row " << i + 1;
      EXPECT_EQ(row.substr(12, 55).find_first_not_of(art), std::string::npos) << "row " << i + 1;
      EXPECT_NE(row[12], ' ') << "the art starts in column 13";
    }
    // Colours of row 8: green frame, light blue box, white brackets, light red key and label.
    EXPECT_EQ(CallerColorAt(page, top + 7, 0 + 4), kGreen);
    EXPECT_EQ(CallerColorAt(page, top + 7, 12), kLightBlue);
    // Counted from 0, the two left pieces fill columns 0 to 12 and six blanks follow, so "<" is in
    // column 19 and the key in column 20. The label starts in column 37 after 15 dots, which puts
    // column 40 inside it.
    EXPECT_EQ(CallerColorAt(page, top + 7, 19), kWhite);
    EXPECT_EQ(CallerColorAt(page, top + 7, 20), kLightRed);
    EXPECT_EQ(CallerColorAt(page, top + 7, 40), kLightRed);
    // The reminder starts in column 17, and column 20 holds a letter in both texts, so a colour is
    // checked on something visible.
    EXPECT_EQ(CallerColorAt(page, top + 13, 20), kRed);
    // Just the start of the row is compared, because the key typed is echoed after the prompt.
    EXPECT_EQ(rows[top + 20].substr(0, c.prompt.size()), c.prompt);

    // The local screen shows the same rows and the prompt after them.
    const std::vector<std::string> local =
        LocalRows(PageWith(LocalPages(result), "List Available Files!"));
    const int localTop = RowWith(local, "List Available Files!") - 7;
    ASSERT_GE(localTop, 0);
    EXPECT_EQ(local[localTop + 10], c.row11);
    EXPECT_EQ(local[localTop + 13], c.row14);
    EXPECT_EQ(local[localTop + 20].substr(0, c.prompt.size()), c.prompt);
  }
}

TEST(MenusTest, GLogsOffOnlyWhenLogoffIsAllowed) {
  const ScenarioResult off = RunDoor("\rG");
  EXPECT_EQ(off.exitCode, 0);
  // The whole file is compared, so the log-off must add exactly one line.
  EXPECT_EQ(off.File("BBS/Callers.log"), "        Logged Off Through Corvane Main Menu\r\n");
  EXPECT_NE(off.caller.find("Thanks for using Corvane !"), std::string::npos);
  ASSERT_FALSE(off.mcr.empty());
  // Bit 0 of the modem control register is DTR. The last value written is the state in which the
  // door leaves the line.
  EXPECT_EQ(off.mcr.back() & 0x01, 0) << "DTR is dropped so that the modem hangs up";
  EXPECT_EQ(off.caller.find("not Recall"), std::string::npos);

  DoorOptions options;
  options.logoffAllowed = false;
  const ScenarioResult on = RunDoor("\rGQ", options);
  EXPECT_EQ(on.exitCode, 0);
  EXPECT_EQ(on.File("BBS/Callers.log"), "");
  ASSERT_FALSE(on.mcr.empty());
  EXPECT_EQ(on.mcr.back() & 0x01, 0x01) << "Q leaves the call up";
  const std::string bell = std::string("\x07") + "G" + Blanks(79) + "\r";
  EXPECT_NE(on.caller.find(bell), std::string::npos) << "bell, then the echo";
  EXPECT_NE(on.caller.find("I do not Recall giving you that option,"), std::string::npos);
  // The sentence before has 39 characters and this one 18, so with 23 blanks the two fill one row
  // of 80. The caller's text and the local one differ in their capitals.
  EXPECT_NE(on.caller.find(" Please try again!" + Blanks(23)), std::string::npos);
  EXPECT_NE(on.local.find(" Please Try Again!" + Blanks(23)), std::string::npos);
  // Then the short main menu.
  EXPECT_LT(on.caller.find("not Recall"), on.caller.find("CorVane Mini Main Menu"));
}

TEST(MenusTest, LowerCaseLFromTheShortMainMenuLeadsToTheShortFileMenu) {
  // The invalid x brings the short main menu, from which l opens the short file menu and r
  // returns. The full forms clear the screen and the short ones do not, which is what the count of
  // clear sequences below relies on.
  const ScenarioResult result = RunDoor("\rxlrQ");
  EXPECT_EQ(result.exitCode, 0);
  const std::string& caller = result.caller;
  const std::size_t echo = caller.find("L" + Blanks(79) + "\r");
  ASSERT_NE(echo, std::string::npos) << "l is echoed as L";
  EXPECT_NE(caller.find("CorVane Mini File Menu", echo), std::string::npos);
  EXPECT_EQ(caller.find("Start Bimodem Transfer from the CorVane Main Menu !"), std::string::npos);
  EXPECT_EQ(Count(caller, "\x1B[2J"), 3) << "welcome, main menu, goodbye: no full file menu";
  EXPECT_NE(result.local.find("Corvane File Menu"), std::string::npos);
}

TEST(MenusTest, QuestionMarkDrawsTheFullMenusAgain) {
  Scenario scenario = DoorScenario();
  // Short main menu, "?" to the full one; L to the full file menu, an invalid
  // key to the short one, "?" back to the full file menu.
  Type(scenario, "\rx?Lx?RQ");
  const ScenarioResult result = RunScenario(scenario);
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<std::string> pages = CallerPages(result);
  int mainMenus = 0, fileMenus = 0;
  for (const std::string& page : pages) {
    if (page.find("List Available Files!") != std::string::npos) ++mainMenus;
    if (page.find("Start Bimodem Transfer from the CorVane Main Menu !") != std::string::npos)
      ++fileMenus;
  }
  // Returning from the full file menu draws the main menu in full as well, so R adds the third.
  EXPECT_EQ(mainMenus, 3);  // at the start, after "?", after R from the full file menu
  EXPECT_EQ(fileMenus, 2);  // after L, after "?"
  int localMainMenus = 0;
  for (const std::string& page : LocalPages(result)) {
    if (page.find("List Available Files!") != std::string::npos) ++localMainMenus;
  }
  EXPECT_EQ(localMainMenus, 3);
}

TEST(MenusTest, NoTimeLeftAtTheMainMenuEndsTheLoopWithoutTheRows) {
  DoorOptions options;
  options.minutesLeft = 0;
  const ScenarioResult result = RunDoor("\r\r", options);
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<std::string> pages = CallerPages(result);
  // The size is unsigned and the page before the last is read next, so too few pages must stop the
  // test here.
  ASSERT_GE(pages.size(), 4u);
  // The last page is the goodbye, and the one before it is the main menu, which here has its
  // prompt but no option rows.
  const std::string& menu = pages[pages.size() - 2];
  EXPECT_NE(menu.find("Press Key, <"), std::string::npos);
  EXPECT_EQ(menu.find("List Available Files!"), std::string::npos);
  EXPECT_NE(pages.back().find("Returning to Spitfire BBS !"), std::string::npos);
}

TEST(MenusTest, LocalRunSendsNothingToAnyPortAndBeepsOnTheConsole) {
  struct Case {
    bool logoffAllowed;
    const char* keys;
    int bells;
  };
  // An invalid key beeps; a G refused for want of log-off rights does not.
  const Case cases[] = {{true, "\rxQ", 1}, {false, "\rGQ", 0}};
  for (const Case& c : cases) {
    // The leading return is skipped, so the trace shows readable keys.
    SCOPED_TRACE(c.keys + 1);
    DoorOptions options;
    options.local = true;
    options.logoffAllowed = c.logoffAllowed;
    const ScenarioResult result = RunDoor(c.keys, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.caller, "");
    EXPECT_EQ(Count(result.local, "\x07"), c.bells);
    EXPECT_NE(result.local.find("Corvane Main Menu"), std::string::npos);
  }
  // The file menus, a listing and an area change send nothing either.
  DoorOptions options;
  options.local = true;
  // Enter after S answers the prompt at the end of the listing. C, 2 and Enter then change to the
  // second area, whose name the last check looks for.
  const ScenarioResult result = RunDoor("\rLS\rC2\rRQ", options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.caller, "");
  // An empty list means that not even a control register was written, which is more than an empty
  // caller output shows.
  EXPECT_TRUE(result.mcr.empty()) << "no UART was touched";
  EXPECT_NE(result.local.find("GAMES.ZIP"), std::string::npos);
  EXPECT_NE(result.local.find("Current File Area is Utilities"), std::string::npos);
}

}  // namespace
