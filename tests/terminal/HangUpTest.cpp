// The caller hangs up at each prompt of the door: the door notices the lost
// carrier where it waits, ends with the lost-carrier ending and exit code 0,
// well before the inactivity watchdog would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "menus/DoorScenario.h"
#include "session/Startup.h"
#include "support/Scenario.h"

namespace {

constexpr uint32_t kHangUpAfterMs = 2000;  // the silence before the caller hangs up
constexpr uint64_t kPromptlyMs = 5000;     // how soon after it the door must have ended
constexpr uint64_t kWatchdogMs = 3 * 60 * 1000;

void AddTransferProgram(Scenario& s, const std::string& script) {
  s.files["DOOR/Bimodem.com"] = std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n";
  s.files["DOOR/Standin.txt"] = script;
}

void DoorWithTransferProgram() {
  chmod("Bimodem.com", 0755);
  DoorMain();
}

uint64_t ScriptedMs(const Scenario& s) {
  uint64_t ms = 0;
  for (const SimEvent& event : s.sim.events) ms += event.afterMs;
  return ms;
}

TEST(HangUp, AtEveryPromptEndsWithTheLostCarrierPromptly) {
  struct Case {
    const char* prompt;  // what the caller last saw
    const char* keys;
    std::string transferScript;  // empty: no transfer program
  };
  const std::string upload = "file ../UPLOADS/NEWGAME.ZIP 4000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n";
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
    DoorOptions options;
    std::string list;
    for (int i = 0; i < 40; ++i) list += "GAME" + std::to_string(i) + ".ZIP     12,345  01-02-94  A game\r\n";
    options.firstAreaList = list;
    Scenario s = DoorScenario(options);
    if (!c.transferScript.empty()) AddTransferProgram(s, c.transferScript);
    Type(s, c.keys);
    s.sim.events.push_back(CarrierDown(kHangUpAfterMs));
    const uint64_t hangUpMs = ScriptedMs(s);
    ScenarioResult r = RunScenario(s, c.transferScript.empty() ? DoorMain : DoorWithTransferProgram);
    EXPECT_EQ(r.exitCode, 0) << c.prompt << r.failure;
    EXPECT_NE(r.caller.find(c.prompt), std::string::npos) << c.prompt;
    EXPECT_EQ(Count(r.local, "NO CARRIER, DOOR TERMINATED"), 1) << c.prompt;
    EXPECT_EQ(r.File("BBS/Callers.log"), "        Caller Dropped Carrier While using Corvane\r\n") << c.prompt;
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

}  // namespace
