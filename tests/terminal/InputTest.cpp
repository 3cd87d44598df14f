/*
 * Tests how the door waits for keys and when it gives up waiting. The first part checks the clock
 * arithmetic directly; the rest runs small entries, and finally the door's own start-up, on the
 * sim machine with scripted keys and virtual time. An entry that gets past its wait exits with 7
 * or notes the keys it got, while the watchdog and the lost-carrier ending exit with 0, so the
 * exit code tells which way a run went. The caller log, both screens and the modem control
 * register confirm it.
 */
#include "terminal/Input.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/DosText.h"
#include "support/Screen.h"
#include "support/TerminalRig.h"

namespace {

struct ElapsedCase {
  TimeOfDay start, end;
  int32_t hundredths;
};

// The difference is end minus start with no correction for midnight. From 23:59 to 00:02 that is
// 12000 - 8634000 = -8622000, and adding a day of 8640000 gives the true 18000.
TEST(ElapsedTest, CountsWholeHundredths) {
  const ElapsedCase cases[] = {
      {{12, 0, 0, 0}, {12, 3, 0, 0}, 18000},
      {{12, 0, 0, 37}, {12, 3, 0, 37}, 18000},
      {{12, 0, 0, 99}, {12, 2, 59, 98}, 17899},
      {{10, 59, 59, 99}, {11, 0, 0, 0}, 1},
      {{0, 0, 0, 0}, {23, 59, 59, 99}, 8639999},
      // Across midnight the difference is negative; the watchdog adds a day.
      {{23, 59, 0, 0}, {0, 2, 0, 0}, 18000 - 8640000},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(ElapsedHundredths(c.start, c.end), c.hundredths);
    EXPECT_DOUBLE_EQ(ElapsedSeconds(c.start, c.end), c.hundredths / 100.0);
  }
}

// Sums of hundredths in floating point made some three-minute spans come out
// as 179.99 (00:02:00.03 to 00:05:00.03 among them).
TEST(ElapsedTest, EveryThreeMinuteSpanOfTheDayIsExactlyOneHundredEighty) {
  // The last start is 23:56, whose end at 23:59 is still on the same day, so no span here crosses
  // midnight.
  for (uint16_t minuteOfDay = 0; minuteOfDay + 3 < 24 * 60; ++minuteOfDay) {
    for (uint16_t h = 0; h < 100; ++h) {
      const TimeOfDay start{static_cast<uint16_t>(minuteOfDay / 60),
                            static_cast<uint16_t>(minuteOfDay % 60), 0, h};
      const uint16_t endMinute = minuteOfDay + 3;
      const TimeOfDay end{static_cast<uint16_t>(endMinute / 60),
                          static_cast<uint16_t>(endMinute % 60), 0, h};
      // The cast drops the fraction, so a result even slightly under 180 would show up as 179.
      ASSERT_EQ(static_cast<int>(ElapsedSeconds(start, end)), 180)
          << start.hour << ":" << start.minute << ".0" << h;
    }
  }
}

}  // namespace

// Scenarios on the sim machine: the watchdog, the Enter prompt, the poll of
// both keyboards, the local menu deadline and the carrier watch.

namespace {

// Reaches exit code 7 only when WaitForEnter returns; a timeout ends the process inside the wait.
void EnterPromptEntry() {
  BringUpLine();
  WaitForEnter();
  Note("entered");
  PlatformExit(7);
}

// The end is checked against a range of virtual time, which leaves room for the polling steps
// around the exact moment.
struct SilenceCase {
  const char* name;
  TimeOfDay start;
  std::vector<SimEvent> events;
  int exitCode;
  uint64_t endsFromMs, endsByMs;  // virtual time of the end
  bool loggedTimeout;
};

// Starting at 23:58:30, the clock passes midnight after 90 s, so those cases fail if the negative
// difference isn't corrected. The wrong key at 179 s starts a new 180 s, which puts the end at 359
// s.
TEST(WatchdogScenario, SilenceEndsTheDoorAtThreeMinutesAndNotBefore) {
  const TimeOfDay noon{12, 0, 0, 0};
  const TimeOfDay beforeMidnight{23, 58, 30, 0};
  const SilenceCase cases[] = {
      {"silence at noon", noon, {}, 0, 180000, 181000, true},
      {"silence across midnight", beforeMidnight, {}, 0, 180000, 181000, true},
      {"Enter after 179 s", noon, {CallerBytes(179000, "\r")}, 7, 179000, 179500, false},
      {"Enter after 179 s across midnight",
       beforeMidnight,
       {CallerBytes(179000, "\r")},
       7,
       179000,
       179500,
       false},
      // A wrong key starts the three minutes again.
      {"wrong key after 179 s", noon, {CallerBytes(179000, "x")}, 0, 359000, 360000, true},
  };
  for (const SilenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The line settings are global and other tests change them, so each case starts from the
    // defaults.
    gLine = CallerLine{};
    Scenario s = RigScenario();
    s.sim.startTime = c.start;
    s.sim.events = c.events;
    ScenarioResult r = RunScenario(s, EnterPromptEntry);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_GE(r.virtualMs, c.endsFromMs);
    EXPECT_LE(r.virtualMs, c.endsByMs);
    EXPECT_EQ(r.File("BBS/Callers.log"),
              std::string(kOldCallersLog) + (c.loggedTimeout ? kTimeoutLine : ""));
    if (c.loggedTimeout) {
      EXPECT_TRUE(RenderCaller(r.caller).Find("Returning to Spitfire"))
          << RenderCaller(r.caller).Text();
      EXPECT_TRUE(RenderLocal(r).Find("Returning to Spirfire")) << RenderLocal(r).Text();
      ASSERT_FALSE(r.mcr.empty());
      // 0x03 is DTR and RTS both up in the modem control register. A dropped DTR would make a
      // modem hang up, and the caller is meant to go back to the BBS.
      EXPECT_EQ(r.mcr.back(), 0x03) << "the port is closed with DTR kept";
    }
  }
}

TEST(WatchdogScenario, TimeoutEndingShowsTheWakeUpOnBothSides) {
  gLine = CallerLine{};
  ScenarioResult r = RunScenario(RigScenario(), EnterPromptEntry);
  ASSERT_EQ(r.exitCode, 0);
  const Screen caller = RenderCaller(r.caller);
  int row = -1, col = -1;
  // Find also gives the position, so the colour is read where the text really stands.
  ASSERT_TRUE(caller.Find("Hey, Wake up, no keys have been pressed for two minutes.", &row, &col))
      << caller.Text();
  EXPECT_EQ(col, 0);
  EXPECT_EQ(caller.ColorAt(row, 0), 15);
  ASSERT_TRUE(caller.Find("Returning to Spitfire", &row, &col));
  EXPECT_EQ(caller.ColorAt(row, col), 12);
  EXPECT_EQ(caller.Bells(), 4);  // one with the wake-up, three with the farewell

  const Screen local = RenderLocal(r);
  EXPECT_TRUE(local.Find("Hey, Wake up, no keys have been pressed for two minutes."))
      << local.Text();
  EXPECT_EQ(local.Bells(), 3);
}

// Delays add up, so the keys come at 5, 10 and 15 s. The first prompt and one more for each wrong
// key fill rows 0 to 2; Enter draws no further prompt, so row 3 stays empty. A wrong key from
// either keyboard must redraw the prompt on both screens.
TEST(WatchdogScenario, AWrongKeyShowsTheEnterPromptAgainOnANewLine) {
  gLine = CallerLine{};
  Scenario s = RigScenario();
  s.sim.events = {CallerBytes(5000, "x"), LocalKeys(5000, "y"), CallerBytes(5000, "\r")};
  ScenarioResult r = RunScenario(s, EnterPromptEntry);
  ASSERT_EQ(r.exitCode, 7);
  const std::string prompt = "Press, <Enter> to continue !";
  const Screen caller = RenderCaller(r.caller);
  const Screen local = RenderLocal(r);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(caller.Row(row), prompt) << caller.Text();
    EXPECT_EQ(local.Row(row), prompt) << local.Text();
  }
  EXPECT_EQ(caller.ColorAt(0, 0), 15);
  // Column 8 is the E of Enter, just inside the bracket, where the colour changes.
  EXPECT_EQ(caller.ColorAt(0, 8), 9);
  EXPECT_EQ(caller.Row(3), "");
}

// Notes key codes as numbers, so control keys can be read back from the console text as well.
void ThreeKeysEntry() {
  BringUpLine();
  for (int i = 0; i < 3; ++i) Note(std::to_string(WaitForKey()));
  PlatformExit(0);
}

TEST(InputPollScenario, CallersByteWinsAndTheLocalKeyIsTakenNext) {
  gLine = CallerLine{};
  Scenario s = RigScenario();
  // A caller byte and a local key both waiting at one poll pass (the byte
  // reaches the ring one pass after the line delivers it), then an extended
  // local key (up arrow: 0 and scan code 72, the byte of "H"), which is no
  // key, and an x.
  s.sim.events = {CallerBytes(1000, "C"), LocalKeys(10, "L"),
                  LocalKeys(1000, std::string("\0\x48", 2)), LocalKeys(1000, "x")};
  // The expected codes are C, L and x. Had the up arrow leaked through, a 0 or a 72 would stand
  // between the last two.
  ScenarioResult r = RunScenario(s, ThreeKeysEntry);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.local.find("[67][76][120]"), std::string::npos) << r.local;
}

// The loop has no exit of its own: once the scripted keys run out, the watchdog ends the process.
void TextKeysEntry() {
  BringUpLine();
  for (;;) Note(std::to_string(WaitForTextKey()));
}

// At a text prompt a terminal's key sequence is one key: Delete is
// Backspace, the others nothing; an Esc alone, or one before an ordinary
// key, stays a key. The console's extended keys likewise.
TEST(InputPollScenario, ATextPromptTakesAKeysWholeSequenceAsOneKey) {
  struct Case {
    const char* name;
    std::vector<SimEvent> events;
    const char* keys;
  };
  // The length is given because a plain C string would end at the NUL and lose the prefix that
  // marks an extended key.
  const std::string del = std::string("\0", 1) + "S";  // console Delete, scan code 83
  // Keys that produce nothing are placed between an "a" and a "b" in several cases, so a stray
  // byte from a sequence would show up between 97 and 98. In the Delete case F5 adds nothing,
  // leaving one 8 for each of the two Deletes. Enter inside an unfinished sequence drops the
  // sequence but is itself kept.
  const Case cases[] = {
      {"xterm arrows, Home, End, F1",
       {CallerBytes(1000, "a\x1b[D\x1b[A\x1b[H\x1b[F\x1bOP\x1b[1;5Cb")},
       "[97][98]"},
      {"Delete, F5, a modified Delete",
       {CallerBytes(1000, "a\x1b[3~\x1b[15~\x1b[3;2~b")},
       "[97][8][8][98]"},
      {"the Linux console's F1 and Home", {CallerBytes(1000, "a\x1b[[A\x1b[1~b")}, "[97][98]"},
      {"Esc alone, then a key", {CallerBytes(1000, "\x1b"), CallerBytes(2000, "q")}, "[27][113]"},
      {"Esc before a key", {CallerBytes(1000, "\x1bq")}, "[27][113]"},
      {"a sequence cut short by Enter", {CallerBytes(1000, "\x1b[1\r")}, "[13]"},
      {"console arrows, Home, Delete",
       {LocalKeys(1000, "a" + std::string("\0K\0G\0H", 6) + del + "b")},
       "[97][8][98]"},
  };
  for (const Case& c : cases) {
    gLine = CallerLine{};
    Scenario s = RigScenario();
    s.sim.events = c.events;
    ScenarioResult r = RunScenario(s, TextKeysEntry);
    // The keys noted, and no others, before the watchdog ends the wait.
    const std::size_t first = r.local.find('[');
    ASSERT_NE(first, std::string::npos) << c.name << ": " << r.local;
    // Takes the unbroken run of brackets and digits from the first note on. The whole run is
    // compared, so an extra key fails the test just as a lost one does.
    EXPECT_EQ(r.local.substr(first, r.local.find_first_not_of("[]0123456789", first) - first),
              c.keys)
        << c.name << ": " << r.local;
  }
}

// The port is set here in the child, so the parent's gLine keeps its value. The key is read only
// after the wait returns, which shows that LocalKeyWait sees a key without taking it.
void LocalKeyWaitEntry() {
  gLine.port = 0;
  BringUpLine();
  LocalKeyWait();
  Note(ConsoleKeyWaiting() ? std::string(1, static_cast<char>(ConsoleReadKey())) : "none");
  PlatformExit(7);
}

// DOS packs the time with 32 units to a minute and one unit to two seconds, and the first two
// cases fit a limit of 50 units: 96 s is 1 min 36 s, or 32 + 18. Minutes fill only 60 of the 64
// values their field can hold, so a new hour makes the number jump. From 10:59:30 to 11:00:00 it
// grows by 145, past the limit at once, and the wait ends after 30 s.
TEST(LocalKeyWaitScenario, TheDeadlineFollowsThePackedClock) {
  const struct {
    TimeOfDay start;
    uint64_t endsAtMs;
  } cases[] = {
      {{10, 15, 0, 0}, 96000},
      {{10, 15, 1, 0}, 95000},  // the packed clock moves in two-second steps
      {{10, 59, 30, 0}, 30000},
      {{10, 59, 59, 0}, 1000},
      {{23, 59, 30, 0}, 30000},  // at midnight the date steps on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.start.hour << ":" << c.start.minute << ":" << c.start.second);
    Scenario s = RigScenario();
    s.sim.startTime = c.start;
    ScenarioResult r = RunScenario(s, LocalKeyWaitEntry);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(r.virtualMs, c.endsAtMs);
    EXPECT_LE(r.virtualMs, c.endsAtMs + 100);
    EXPECT_EQ(r.File("BBS/Callers.log"), std::string(kOldCallersLog) + kTimeoutLine);
  }
}

TEST(LocalKeyWaitScenario, AKeyBeforeTheDeadlineIsLeftWaiting) {
  Scenario s = RigScenario();
  s.sim.events = {LocalKeys(60000, "k")};
  ScenarioResult r = RunScenario(s, LocalKeyWaitEntry);
  // The note [k] proves that the key was still in the console's buffer after the wait.
  EXPECT_TRUE(EndedWith(r, 7, "[k]"));
  EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog);
}

// CheckCarrier either returns, and the note and code 7 follow, or ends the process itself.
void CheckCarrierEntry() {
  BringUpLine();
  CheckCarrier();
  Note("still here");
  PlatformExit(7);
}

// A missing carrier matters only with a port open: on port 0 the user sits at the local console,
// so the third case carries on without one.
TEST(CarrierScenario, AHangUpEndsTheDoorWithItsCallerLogLine) {
  const struct {
    uint8_t port;
    bool carrier;
    bool ends;
  } cases[] = {{1, false, true}, {1, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << int(c.port) << " carrier " << c.carrier);
    gLine = CallerLine{};
    gLine.port = c.port;
    Scenario s = RigScenario();
    s.sim.carrier = c.carrier;
    ScenarioResult r = RunScenario(s, CheckCarrierEntry);
    if (c.ends) {
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.File("BBS/Callers.log"), std::string(kOldCallersLog) + kCarrierLine);
      EXPECT_EQ(RenderLocal(r).Row(0), "NO CARRIER, DOOR TERMINATED");
      EXPECT_EQ(r.tones, (std::vector<std::pair<unsigned, unsigned>>{{330, 200}}));
      EXPECT_EQ(r.caller, "") << "nothing goes to a caller who has gone";
      ASSERT_FALSE(r.mcr.empty());
      // The register is checked here too because the lost-carrier ending must release the port the
      // same way as the timeout does.
      EXPECT_EQ(r.mcr.back(), 0x03);
    } else {
      EXPECT_EQ(r.exitCode, 7);
      EXPECT_EQ(r.File("BBS/Callers.log"), kOldCallersLog);
    }
  }
}

// Without the BBS's directory the lost-carrier ending stops at the run-time
// error report, and the port is still released with DTR kept.
TEST(CarrierScenario, AMissingBbsDirectoryEndsWithTheRunTimeError) {
  gLine = CallerLine{};
  // Only the door's directory exists, so the ending fails when it goes to write the caller log.
  Scenario s;
  s.files["DOOR/"] = "";
  s.sim.carrier = false;
  ScenarioResult r = RunScenario(s, CheckCarrierEntry);
  EXPECT_TRUE(EndedWith(r, 3, "Runtime error 3 at "));
  ASSERT_FALSE(r.mcr.empty());
  EXPECT_EQ(r.mcr.back(), 0x03);
}

}  // namespace

// The door's own start-up: the carrier check before the welcome screen and
// the Enter prompt after it.
namespace {

Scenario DoorOnPortOne() {
  Scenario s = RigScenario();
  s.files["DOOR/Corvane.cfg"] = DosLines({"Test BBS", "Test installation", "C:\\BBS", "C:\\DOOR",
                                          "C:\\UPLOADS", "Y", "3", "Y", "Y", "DOOR"});
  s.files["DOOR/SFDOORS.DAT"] =
      DosLines({"42",       "Test Caller", "Springfield", "Test",  "9600", "1",  "60", "555123",
                "12-22-26", "TRUE",        "50",          "10",    "4",    "0",  "0",  "0",
                "TRUE",     "TRUE",        "TRUE",        "9600",  "TRUE", "0",  "0",  "0",
                "10",       "1",           "500000",      "12000", "340",  "120"});
  s.files["DOOR/Corfiles.cfg"] =
      DosLines({"C:\\FILES\\UTILS       Utilities                      10"});
  s.files["FILES/UTILS/Sffiles.bbs"] = DosLines({"PKZ204G.EXE   202,574  02-01-93  The archiver"});
  s.files["UPLOADS/Sffiles.bbs"] = "";
  return s;
}

// The empty caller output shows that the check comes before anything is sent, and the log line
// shows that this is the same ending as a later hang-up.
TEST(StartupWatchScenario, NoCarrierAtStartEndsTheDoorBeforeTheWelcome) {
  Scenario s = DoorOnPortOne();
  s.sim.carrier = false;
  ScenarioResult r = RunScenario(s);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.caller, "");
  EXPECT_EQ(r.File("BBS/Callers.log"), std::string(kOldCallersLog) + kCarrierLine);
  EXPECT_TRUE(RenderLocal(r).Find("NO CARRIER, DOOR TERMINATED")) << RenderLocal(r).Text();
}

// No keys are scripted, so the run can end only through the watchdog. The prompt must have been
// shown first, and the three minutes come on top of the start-up, so only a lower limit is
// checked.
TEST(StartupWatchScenario, ASilentCallerAtTheEnterPromptIsEndedAfterThreeMinutes) {
  ScenarioResult r = RunScenario(DoorOnPortOne());
  EXPECT_EQ(r.exitCode, 0);
  const Screen caller = RenderCaller(r.caller);
  EXPECT_TRUE(caller.Find("Press, <Enter> to continue !")) << caller.Text();
  EXPECT_TRUE(caller.Find("Returning to Spitfire")) << caller.Text();
  EXPECT_GE(r.virtualMs, 180000u);
  EXPECT_EQ(r.File("BBS/Callers.log"), std::string(kOldCallersLog) + kTimeoutLine);
}

}  // namespace
