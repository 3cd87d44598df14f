// The caller hangs up at each prompt of the door: the door notices the lost
// carrier where it waits, ends with the lost-carrier ending and exit code 0,
// well before the inactivity watchdog would.
#include <gtest/gtest.h>

#include <string>

#include "door/Door.h"
#include "handover/Startup.h"
#include "support/DoorScenario.h"
#include "support/Scenario.h"

namespace {

constexpr uint32_t kHangUpAfterMs = 2000;  // the silence before the caller hangs up
constexpr uint64_t kPromptlyMs = 5000;     // how soon after it the door must have ended
constexpr uint64_t kWatchdogMs = 3 * 60 * 1000;

uint64_t ScriptedMs(const Scenario& s) {
  uint64_t ms = 0;
  for (const SimEvent& event : s.sim.events) ms += event.afterMs;
  return ms;
}

// An area list of two pages, so the listing waits at its page prompt.
Scenario TwoPageListing(bool paced = false) {
  DoorOptions options;
  options.paced = paced;
  for (int i = 0; i < 40; ++i) {
    options.firstAreaList += "GAME" + std::to_string(i) + ".ZIP     12,345  01-02-94  A game\r\n";
  }
  return DoorScenario(options);
}

TEST(HangUp, AtEveryPromptEndsWithTheLostCarrierPromptly) {
  struct Case {
    const char* prompt;  // what the caller last saw
    const char* keys;
    std::string transferScript;  // empty: no transfer program
  };
  const std::string upload =
      "file ../UPLOADS/NEWGAME.ZIP 4000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n";
  const Case cases[] = {
      {"to continue !", "", ""},
      {"Press Key, <", "\r", ""},
      {">..Change Area  < ", "\rL", ""},
      {"Make Your Selection..& Press Enter..! ", "\rLC", ""},
      {"to quit the listing !", "\rLS", ""},
      {" Would you like AUTOMATIC LOG OFF after the file Transfer. (Y/N) ", "\rB", upload},
      {" is inadequate.", "\rBN", upload},
  };
  for (const Case& c : cases) {
    Scenario s = TwoPageListing();
    if (!c.transferScript.empty()) AddTransferProgram(s, c.transferScript);
    Type(s, c.keys);
    s.sim.events.push_back(CarrierDown(kHangUpAfterMs));
    const uint64_t hangUpMs = ScriptedMs(s);
    ScenarioResult r =
        RunScenario(s, c.transferScript.empty() ? DoorMain : DoorWithTransferProgram);
    EXPECT_EQ(r.exitCode, 0) << c.prompt << r.failure;
    EXPECT_NE(r.caller.find(c.prompt), std::string::npos) << c.prompt;
    EXPECT_EQ(Count(r.local, "NO CARRIER, DOOR TERMINATED"), 1) << c.prompt;
    EXPECT_EQ(r.File("BBS/Callers.log"), "        Caller Dropped Carrier While using Corvane\r\n")
        << c.prompt;
    EXPECT_LT(r.virtualMs, hangUpMs + kPromptlyMs) << c.prompt;
  }
}

// The countdown to the automatic log-off waits for no key: a caller who
// hangs up during it is hung up on when it runs out, as the door promised.
TEST(HangUp, DuringTheLogOffCountdownTheCountdownRunsOutAndHangsUp) {
  Scenario s = DoorScenario();
  s.files["FILES/A/GAMES.ZIP"] = std::string(500, 'g');
  AddTransferProgram(s, "record S ok C:\\FILES\\A\\GAMES.ZIP\n");
  Type(s, "\rBY");
  s.sim.events.push_back(CarrierDown(5000, true));
  ScenarioResult r = RunScenario(s, DoorWithTransferProgram);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(Count(r.caller, "AUTOMATIC LOG OFF IN 30 SECONDS"), 1);
  EXPECT_EQ(Count(r.caller, " Thanks for using Corvane !"), 1);
  ASSERT_FALSE(r.mcr.empty());
  EXPECT_EQ(r.mcr.back(), 0x00) << "DTR dropped";
  EXPECT_LT(r.virtualMs, ScriptedMs(s) + 40000);
  EXPECT_LT(r.virtualMs, kWatchdogMs);
}

// A caller who keeps the call but takes nothing (the line holds what the
// door sends, or the modem holds clear-to-send low against a paced line) is
// given up on after three minutes of it: the hang-up's ending, where the
// door waits. (Each case is three virtual minutes of busy waiting, so they
// run as separate tests.)
struct StallCase {
  const char* name;
  SimEvent::Kind stop;
  bool paced;
};

class StalledLine : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledLine, ThreeMinutesInWhichTheLineTakesNothingEndAsALostCarrier) {
  Scenario s = TwoPageListing(GetParam().paced);
  Type(s, "\rLS");
  // At the first page prompt, before the caller asks for the next page.
  s.sim.events.push_back(GetParam().stop == SimEvent::kCtsDown ? CtsDown(1000) : HoldOutput(1000));
  s.sim.events.push_back(CallerBytes(1000, "\r"));
  const uint64_t askedMs = ScriptedMs(s);
  ScenarioResult r = RunScenario(s);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(Count(r.local, "NO CARRIER, DOOR TERMINATED"), 1);
  EXPECT_EQ(r.File("BBS/Callers.log"), "        Caller Dropped Carrier While using Corvane\r\n");
  EXPECT_GE(r.virtualMs, askedMs + kWatchdogMs);
  EXPECT_LT(r.virtualMs, askedMs + kWatchdogMs + kPromptlyMs);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StalledLine,
    ::testing::Values(StallCase{"OutputHeld", SimEvent::kHoldOutput, false},
                      StallCase{"ClearToSendLowOnAPacedLine", SimEvent::kCtsDown, true}),
    [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

// A line that takes a little now and then is slow, not gone: held twice in
// a row for more than three minutes in all, the listing still reaches its end.
TEST(HangUp, ALineThatTakesSomethingWithinEveryThreeMinutesGoesOn) {
  constexpr uint32_t kHeldMs = 100000;
  Scenario s = TwoPageListing();
  Type(s, "\rLS");
  s.sim.events.push_back(HoldOutput(1000));
  s.sim.events.push_back(CallerBytes(1000, "\r"));
  s.sim.events.push_back(ReleaseOutput(kHeldMs, true));
  s.sim.events.push_back(HoldOutput(1, true));
  s.sim.events.push_back(ReleaseOutput(kHeldMs, true));
  s.sim.events.push_back(CarrierDown(5000));  // the caller hangs up at the end
  ScenarioResult r = RunScenario(s);
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  const std::size_t last = r.caller.find("GAME39.ZIP");
  ASSERT_NE(last, std::string::npos) << "the whole list was sent";
  EXPECT_NE(r.caller.find("to continue !", last), std::string::npos);
  EXPECT_GE(r.virtualMs, ScriptedMs(s));
  EXPECT_EQ(r.File("BBS/Callers.log"), "        Caller Dropped Carrier While using Corvane\r\n");
}

}  // namespace
