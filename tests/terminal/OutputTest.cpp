/*
 * Exercises padding, trimming and sending of text. The helper tests call the functions directly,
 * while the scenarios run an entry function on the simulated machine and compare what the caller's
 * line and the local console received. Settings travel through file-level globals such as gLine
 * and gText, so a test fills them before RunScenario and the entry reads them during the run.
 * Measurements come back as bracketed notes in the local output.
 */
#include "terminal/Output.h"

#include <gtest/gtest.h>
#include <string>

#include "support/Screen.h"
#include "support/TerminalRig.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"

namespace {

struct PadCase {
  std::string text;
  std::size_t width;
  std::string expected;
};

TEST(PadRightTest, CutsOrPadsToExactlyTheWidth) {
  // With the extra "y" the text is 81 characters long, so a cut to 80 has to drop exactly that
  // last letter.
  const std::string eighty(80, 'x');
  const PadCase cases[] = {
      {"abc", 5, "abc  "}, {eighty + "y", 80, eighty}, {"abc", 3, "abc"}, {"", 4, "    "},
      {"abc", 0, ""},      {"ab ", 2, "ab"},
  };
  for (const PadCase& c : cases) {
    EXPECT_EQ(std::string(PadRight(c.text, c.width).View()), c.expected)
        << "'" << c.text << "' to " << c.width;
  }
}

// A requested width of 300 is capped, so the result can be shorter than the width asked for.
TEST(PadRightTest, WidthStopsAt255) { EXPECT_EQ(PadRight("a", 300).Length(), 255u); }

TEST(TrimRightTest, DropsOnlyTrailingBlanks) {
  // A blank here is the space character alone: "ab\t" keeps its tab, and a text of nothing but
  // spaces becomes empty.
  const std::pair<std::string, std::string> cases[] = {
      {"   ", ""}, {"ab  ", "ab"}, {"  ab", "  ab"}, {"a b ", "a b"}, {"", ""}, {"ab\t", "ab\t"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(std::string(TrimRight(text).View()), expected) << "'" << text << "'";
  }
}

}  // namespace

// Scenarios on the sim machine: what reaches the caller, and when.

namespace {

// Takes out each four-byte clear sequence and then looks for a leftover escape byte. "\x1B[2JHi"
// shrinks to "Hi" and passes; a following "\x1B[1;33m" would remain and fail. A stream without a
// clear passes too, so the test checks for the clear separately.
bool OnlyClearScreenEscapes(std::string stream) {
  for (std::size_t at; (at = stream.find("\x1B[2J")) != std::string::npos;) stream.erase(at, 4);
  return stream.find('\x1B') == std::string::npos;
}

void ColoursEntry() {
  BringUpLine();
  ClearCallerScreen();
  screen::Piece(14, "Hello", "Hello");
  // The five letters of "Hello" plus 75 make 80 characters for the caller, while the local console
  // gets the unpadded text.
  screen::Piece(11, PadRight(" there", 75), " there");
  ReportToSysop();
  TimeoutEnding();
}

TEST(OutputScenario, WithAnsiOffOnlyTheClearScreenEscapeReachesTheCaller) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI on" : "ANSI off");
    gLine = CallerLine{};
    gLine.ansi = ansi;
    ScenarioResult r = RunScenario(RigScenario(), ColoursEntry);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.caller.rfind("\x1B[2J", 0), 0u) << "the clear goes out with or without ANSI";
    EXPECT_EQ(OnlyClearScreenEscapes(r.caller), !ansi);
    const Screen caller = RenderCaller(r.caller);
    int row = -1, col = -1;
    ASSERT_TRUE(caller.Find("Hello there", &row, &col)) << caller.Text();
    EXPECT_EQ(caller.ColorAt(row, col), ansi ? 14 : -1);
    // "Hello" takes offsets 0 to 4 and the blank offset 5, so offset 6 is the "t" of the second
    // piece.
    EXPECT_EQ(caller.ColorAt(row, col + 6), ansi ? 11 : -1);

    // -1 means the normal colour. The check that the list is not empty matters, because allNormal
    // would stay true for a run that recorded no colours.
    bool allNormal = true;
    for (int color : r.localColors) allNormal = allNormal && color == -1;
    EXPECT_FALSE(r.localColors.empty());
    EXPECT_EQ(allNormal, !ansi);
    const Screen local = RenderLocal(r);
    ASSERT_TRUE(local.Find("Hello there", &row, &col)) << local.Text();
    EXPECT_EQ(local.ColorAt(row, col), ansi ? 14 : -1);
  }
}

void TwoPiecesEntry() {
  BringUpLine();
  screen::Piece(14, "A", "a");
  screen::Piece(14, "B", "b");
  screen::Piece(12, "C", "c");
  PlatformExit(0);
}

TEST(OutputScenario, TwoPiecesInOneColourSendOneEscape) {
  gLine = CallerLine{};
  ScenarioResult r = RunScenario(RigScenario(), TwoPiecesEntry);
  ASSERT_EQ(r.exitCode, 0);
  // Colour 14 goes out once and covers both A and B; the next escape comes with the change to 12.
  // The local list is not merged that way and shows 14 twice.
  EXPECT_EQ(r.caller, "\x1B[1;33mAB\x1B[1;31mC");
  EXPECT_EQ(r.local, "abc");
  EXPECT_EQ(r.localColors, (std::vector<int>{-1, 14, 14, 12}));  // normal at start-up
}

// What a text costs in virtual time, and how many of the caller's bytes
// typed before it are still in the ring afterwards.
std::string gText;
// Selects SendDataToCaller, where "|" and "~" go out as plain characters.
bool gAsData = false;
// Number of received bytes to wait for before the text is sent; 0 starts at once.
uint16_t gTypeAhead = 0;

void TimedTextEntry() {
  BringUpLine();
  while (ComRxCount(Session.PortNumber) < gTypeAhead) Relax();
  // The clock starts after the type-ahead has arrived, so waiting for it does not count as sending
  // time.
  const uint64_t start = SimNowMs();
  if (gAsData) {
    SendDataToCaller(gText);
  } else {
    SendToCaller(gText);
  }
  Note("ms=" + std::to_string(SimNowMs() - start));
  Note("rx=" + std::to_string(ComRxCount(Session.PortNumber)));
  PlatformExit(0);
}

struct TimedCase {
  const char* name;
  bool paced;
  bool cts;
  bool asData;
  std::string text;
  std::string sent;
  // Inclusive bounds in virtual milliseconds for the send call alone.
  uint64_t fromMs, byMs;
};

// For "[ms=2700]" the digits start at offset 4, the name's length plus 2 for the bracket and the
// equals sign, and stoull stops at the closing bracket. A missing note gives UINT64_MAX, which
// fails the callers' comparisons.
uint64_t NotedNumber(const std::string& local, const std::string& name) {
  const std::size_t at = local.find("[" + name + "=");
  if (at == std::string::npos) return UINT64_MAX;
  return std::stoull(local.substr(at + name.size() + 2));
}

TEST(OutputScenario, PacingAndTheTildeFollowThePath) {
  // "ab|cd|" has one first character and two line ends, so the held-up line costs 3 x 900 = 2700
  // ms. A tilde on the string path is a pause of about 300 ms and is not sent; on the paced path
  // it is an ordinary character.
  const TimedCase cases[] = {
      // Held-up line: the first character and each line end pause 900 ms.
      {"paced, CTS low", true, false, false, "ab|cd|", "ab\rcd\r", 2700, 3000},
      {"paced, CTS high", true, true, false, "ab|cd|", "ab\rcd\r", 0, 100},
      {"string path, CTS low", false, false, false, "ab|cd|", "ab\rcd\r", 0, 100},
      {"tilde on the string path", false, true, false, "a~b", "ab", 250, 350},
      {"tilde on the paced path", true, true, false, "a~b", "a~b", 0, 100},
      {"data on the string path", false, true, true, "a|~b", "a|~b", 0, 100},
      {"data on the paced path", true, true, true, "a|~b", "a|~b", 0, 100},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    gLine = CallerLine{};
    // With dte and block both off the text takes the paced path; with both on it takes the string
    // path.
    gLine.dte = !c.paced;
    gLine.block = !c.paced;
    gText = c.text;
    gAsData = c.asData;
    gTypeAhead = 0;
    Scenario s = RigScenario();
    s.sim.cts = c.cts;
    ScenarioResult r = RunScenario(s, TimedTextEntry);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.caller, c.sent);
    const uint64_t ms = NotedNumber(r.local, "ms");
    EXPECT_GE(ms, c.fromMs) << r.local;
    EXPECT_LE(ms, c.byMs) << r.local;
  }
}

// At a line end of a held-up line, whatever the caller typed is dropped.
TEST(OutputScenario, LineEndPauseEmptiesTheReceiveRing) {
  for (bool cts : {false, true}) {
    SCOPED_TRACE(cts ? "CTS high" : "CTS low");
    gLine = CallerLine{};
    gLine.dte = gLine.block = false;
    gText = "ab|";
    gAsData = false;
    // Makes the entry wait until both "x" and "y" are in the ring. Otherwise a count of 0 could
    // mean that they had not arrived yet.
    gTypeAhead = 2;
    Scenario s = RigScenario();
    s.sim.cts = cts;
    s.sim.events = {CallerBytes(0, "xy", true)};
    ScenarioResult r = RunScenario(s, TimedTextEntry);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(NotedNumber(r.local, "rx"), cts ? 2u : 0u) << r.local;
  }
}

void EverythingLocalEntry() {
  // Has to come before BringUpLine, so that the session starts as a local one with no port.
  gLine.port = 0;
  BringUpLine();
  ClearCallerScreen();
  screen::Piece(14, "caller text|", "local text");
  SendDataToCaller("data");
  SendCharToCaller('x');
  SendColorToCaller(AnsiColor(12));
  DrainOutput();
  ReportToSysop();
  WaitForEnter();
  CheckCarrier();
  // Carrier is off in this scenario, so the unusual code 7 shows that CheckCarrier returned
  // instead of ending a local session.
  PlatformExit(7);
}

TEST(OutputScenario, ALocalSessionSendsNothingToAnyPort) {
  Scenario s = RigScenario();
  s.sim.carrier = false;
  s.sim.events = {LocalKeys(1000, "\r")};
  ScenarioResult r = RunScenario(s, EverythingLocalEntry);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.caller, "");
  EXPECT_TRUE(r.mcr.empty());
  const Screen local = RenderLocal(r);
  EXPECT_TRUE(local.Find("local text")) << local.Text();
  EXPECT_TRUE(local.Find("Press, <Enter> to continue !")) << local.Text();
}

}  // namespace
