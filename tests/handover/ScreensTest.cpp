/*
 * Runs the welcome and goodbye screens in scenarios and compares what the caller received with
 * what the local console showed. An entry function takes no arguments, so a test sets gLine and
 * the other file-level variables first and then passes the entry to RunScenario. The entry brings
 * up the line, copies its values into Session and Config, draws, and ends through PlatformExit.
 * The caller's output is rendered into a Screen for checks of rows, colours and cursor, while
 * figures measured inside an entry come back as bracketed notes in the local text.
 */
#include "handover/Screens.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/Numbers.h"
#include "support/Screen.h"
#include "support/TerminalRig.h"

namespace {

constexpr char kShade = '\xB0';
// The only characters an art row may hold; the blank belongs to the set because the letters have
// gaps between their strokes.
const std::string kBlocks = "\xDB\xDC\xDF\xB0 ";

std::string gUserName;

[[noreturn]] void WelcomeEntry() {
  BringUpLine();
  Session.UserName = gUserName;
  WelcomeScreen();
  // Counted after WelcomeScreen returns, so zero means that no typed byte is left waiting for
  // whatever reads the line next.
  Note("rx=" + std::string(DecimalText(ComRxCount(Session.PortNumber)).View()));
  PlatformExit(0);
}

// Splits at CR LF and keeps whatever follows the last one as a final element, even when it is
// empty: "a\r\nb" gives "a" and "b", "a\r\n" gives "a" and "". The result therefore has at least
// one element.
std::vector<std::string> LocalLines(std::string_view transcript) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = transcript.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    lines.emplace_back(transcript.substr(start, end - start));
  }
  lines.emplace_back(transcript.substr(start));
  return lines;
}

TEST(ScreensTest, WelcomeGreetsTheCallerAboveTheNameInBlockLetters) {
  for (const std::string name : {"Ann Example", "Bartholomew Quincy Worthington"}) {
    SCOPED_TRACE(name);
    // Starts from the default line on each pass, so settings made by an earlier test cannot carry
    // over.
    gLine = CallerLine{};
    gUserName = name;
    Scenario scenario = RigScenario();
    // Keys typed while the screen is drawn are dropped at its end.
    scenario.sim.events.push_back(CallerBytes(0, "xyz", true));
    ScenarioResult r = RunScenario(scenario, WelcomeEntry);
    ASSERT_EQ(r.exitCode, 0) << r.failure;
    EXPECT_NE(r.local.find("[rx=0]"), std::string::npos) << r.local;

    // The greeting wraps on the caller's terminal; its carriage return and
    // the blank line after it leave the wrapped row empty.
    const Screen caller = RenderCaller(r.caller);
    EXPECT_EQ(caller.Row(0), "");
    EXPECT_EQ(caller.Row(1), "");
    EXPECT_EQ(caller.Row(2), std::string(24, ' ') + "Hello, " + name + "  Welcome to");
    EXPECT_EQ(caller.ColorAt(2, 24), 9);
    EXPECT_EQ(caller.ColorAt(2, 31), 15);
    // The name begins at column 31, after 24 blanks and the 7 characters of "Hello, ". With "Ann
    // Example" (11 characters) and two blanks, "Welcome to" begins at column 44, where the colour
    // returns to 9.
    EXPECT_EQ(caller.ColorAt(2, 31 + static_cast<int>(name.size()) + 2), 9);
    EXPECT_EQ(caller.Row(3), "");

    // The local copy: the art ends at its last drawn character (row 6
    // keeps one blank), and the caller's copy is that row padded to 80.
    const std::vector<std::string> local = LocalLines(r.local.substr(r.local.find('\f') + 1));
    // Fifteen elements mean at least 14 line ends, so every index used below, up to 13, is a
    // completed line.
    ASSERT_GE(local.size(), 15u);
    EXPECT_EQ(local[0], "   ");
    EXPECT_EQ(local[1], std::string(24, ' ') + "Hello, " + name + "  Welcome to");
    EXPECT_EQ(local[2], "   ");
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE("art row " + std::to_string(i + 1));
      const std::string& art = local[3 + i];
      // The first art row starts one column further right because it lacks the shaded edge that
      // the other six begin with.
      const std::size_t indent = i == 0 ? 12 : 11;
      ASSERT_GT(art.size(), indent);
      EXPECT_EQ(art.find_first_not_of(' '), indent);
      EXPECT_EQ(art[indent] == kShade, i != 0) << "the shaded left edge begins on row 2";
      EXPECT_EQ(art.find_first_not_of(kBlocks), std::string::npos);
      EXPECT_EQ(art.back() == ' ', i == 5);
      if (i == 5) {
        // Together with the check above, this pins row 6 to exactly one trailing blank.
        EXPECT_NE(art[art.size() - 2], ' ');
      }
      std::string padded = art;
      padded.resize(80, ' ');
      EXPECT_EQ(caller.RawRow(4 + i), padded);
      // The colour changes partway down the letters: the first four art rows are 12, the last
      // three 4.
      EXPECT_EQ(caller.ColorAt(4 + i, static_cast<int>(indent)), i < 4 ? 12 : 4);
    }
    EXPECT_EQ(local[10], "   ");
    EXPECT_EQ(local[11], "  ");
    const std::string& title = local[12];
    EXPECT_EQ(title.find_first_not_of(' '), 22u);
    EXPECT_EQ(title.substr(title.size() - 2), "* ");
    EXPECT_NE(title.find("CORVANE"), std::string::npos);
    EXPECT_EQ(local[13], "   ");

    EXPECT_EQ(caller.Row(11), "");
    EXPECT_EQ(caller.Row(12), "");
    // The caller's title is the local one without its first and last characters, so it starts at
    // column 21 where the local title starts at 22.
    EXPECT_EQ(caller.Row(13), title.substr(1, title.size() - 2));
    EXPECT_EQ(caller.ColorAt(13, 21), 13);
    EXPECT_EQ(caller.Row(14), "");
    EXPECT_EQ(caller.CursorRow(), 15);
    EXPECT_EQ(caller.CursorCol(), 0);
  }
}

[[noreturn]] void BothScreensEntry() {
  BringUpLine();
  Session.UserName = gUserName;
  // Both flags are needed for the farewell text; with either one false GoodbyeScreen shows the
  // return text.
  Config.LogoffAllowed = true;
  Session.LoggingOff = true;
  WelcomeScreen();
  GoodbyeScreen();
  PlatformExit(0);
}

TEST(ScreensTest, ACallerWithoutAnsiGetsNoEscapeButTheClear) {
  gLine = CallerLine{};
  gLine.ansi = false;
  gUserName = "Ann Example";
  ScenarioResult r = RunScenario(RigScenario(), BothScreensEntry);
  ASSERT_EQ(r.exitCode, 0) << r.failure;
  int escapes = 0;
  for (std::size_t at = r.caller.find('\x1B'); at != std::string::npos;
       at = r.caller.find('\x1B', at + 1)) {
    EXPECT_EQ(r.caller.substr(at, 4), "\x1B[2J");
    ++escapes;
  }
  // One clear for each of the two screens.
  EXPECT_EQ(escapes, 2);
  EXPECT_NE(r.caller.find("Hello, Ann Example"), std::string::npos);
  EXPECT_NE(r.caller.find(" GOODBYE, Thanks for using Corvane !"), std::string::npos);
  // Without this the colour loop would pass on an empty list.
  ASSERT_FALSE(r.localColors.empty());
  for (int color : r.localColors) EXPECT_EQ(color, -1);
}

TEST(ScreensTest, ALocalRunShowsTheWelcomeOnTheConsoleOnly) {
  gLine = CallerLine{};
  gLine.port = 0;
  gUserName = "Sysop";
  ScenarioResult r = RunScenario(RigScenario(), WelcomeEntry);
  ASSERT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(r.caller, "");
  EXPECT_TRUE(RenderLocal(r).Find("Hello, Sysop  Welcome to"));
}

// The two sides have separate texts because they can differ: when log-off is not allowed the
// caller's line has "Spitfire.BBS" and the local one "Spitfire BBS".
struct GoodbyeCase {
  const char* name;
  bool logoffAllowed, loggingOff, dte, block;
  std::string caller, local;  // the closing text on each side, trimmed
  uint64_t waitMs;
};

bool gLogoffAllowed = false;
bool gLoggingOff = false;

[[noreturn]] void GoodbyeEntry() {
  BringUpLine();
  Config.LogoffAllowed = gLogoffAllowed;
  Session.LoggingOff = gLoggingOff;
  // Read after BringUpLine, so the time spent setting up the line is not counted as part of the
  // screen.
  const uint64_t before = SimNowMs();
  GoodbyeScreen();
  Note("ms=" + std::string(DecimalText(static_cast<int64_t>(SimNowMs() - before)).View()));
  PlatformExit(0);
}

TEST(ScreensTest, GoodbyeHasThreeFormsAndWaitsOnlyWhenLoggingOff) {
  const std::string goodbye = " GOODBYE, Thanks for using Corvane !";
  const std::string returning = " Returning to Spitfire BBS !";
  const GoodbyeCase cases[] = {
      {"log-off", true, true, true, true, goodbye, goodbye, 3000},
      {"log-off on a paced line", true, true, false, false, goodbye, goodbye, 5500},
      {"log-off with DTE only", true, true, true, false, goodbye, goodbye, 3000},
      {"log-off with block output only", true, true, false, true, goodbye, goodbye, 3000},
      {"return", true, false, true, true, returning, returning, 0},
      {"return, paced", true, false, false, false, returning, returning, 0},
      {"return when log-off is not allowed", false, true, true, true,
       " Returning to Spitfire.BBS !", returning, 0},
      {"return when log-off is not allowed, paced", false, false, false, false,
       " Returning to Spitfire.BBS !", returning, 0},
  };
  for (const GoodbyeCase& c : cases) {
    SCOPED_TRACE(c.name);
    gLine = CallerLine{};
    gLine.dte = c.dte;
    gLine.block = c.block;
    gLogoffAllowed = c.logoffAllowed;
    gLoggingOff = c.loggingOff;
    ScenarioResult r = RunScenario(RigScenario(), GoodbyeEntry);
    ASSERT_EQ(r.exitCode, 0) << r.failure;

    const Screen caller = RenderCaller(r.caller);
    for (int row = 0; row < 5; ++row) EXPECT_EQ(caller.Row(row), "");
    EXPECT_EQ(caller.Row(5), c.caller);
    EXPECT_EQ(caller.ColorAt(5, 1), 14);
    if (c.caller == goodbye) {
      // Column 10 is the "T" of "Thanks": the leading blank is column 0 and "GOODBYE," fills
      // columns 1 to 8.
      EXPECT_EQ(caller.ColorAt(5, 10), 6);
    }
    // The farewell ends with a line feed, the return with a blank line.
    EXPECT_EQ(caller.CursorRow(), c.caller == goodbye ? 6 : 7);
    EXPECT_EQ(caller.CursorCol(), 0);

    const Screen local = RenderLocal(r);
    EXPECT_EQ(local.Row(5), c.local) << local.Text();

    // Sending the screen takes about half a second at 9,600 bit/s; the
    // farewell waits come on top of that.
    const std::size_t at = r.local.find("[ms=");
    ASSERT_NE(at, std::string::npos);
    // Skips the four characters of "[ms="; the conversion then stops at the first character that
    // is not a digit.
    const uint64_t ms = std::stoull(r.local.substr(at + 4));
    EXPECT_GE(ms, c.waitMs);
    // The margin leaves room for sending the screen yet still tells the waits apart: a 3000 ms
    // case must finish below 4000, well short of 5500, and a return below 1000.
    EXPECT_LT(ms, c.waitMs + 1000);
  }
}

}  // namespace
