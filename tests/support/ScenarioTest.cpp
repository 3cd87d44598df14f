/*
 * Tests the scenario runner by giving it small entries in place of the door, each using one part
 * of the sim machine: keys, files, delays, tones or the serial line. An entry shows what it saw on
 * the console, and the test compares that transcript, the exit code and the virtual time with
 * values worked out from the script. The entries run in the forked child, so they can pass results
 * back only through the captures, the exit code and files in the tree.
 */
#include "support/Scenario.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "support/Screen.h"

namespace {

// Shows each key with the virtual time it arrived at until Enter, leaves
// a file naming the start directory, and ends with code 7.
void KeyLoggerEntry() {
  // The colour is set at transcript offset 0 and reset at offset 5, after "Ready"; the key test
  // expects just these two offsets.
  ConsoleSetColor(14);
  ConsoleWrite("Ready");
  ConsoleNormal();
  ConsoleLineEnd();
  for (;;) {
    while (!ConsoleKeyWaiting()) IdleYield();
    uint8_t key = ConsoleReadKey();
    if (key == 13) break;
    ConsoleWrite(std::to_string(key) + "@" + std::to_string(SimNowMs()) + " ");
  }
  // The relative name lands in the scenario's start directory. The temporary stream closes at the
  // end of this statement, before PlatformExit ends the process.
  std::ofstream("left.txt") << "bye";
  PlatformExit(7);
}

void ReturningEntry() {}

// Waits for keys that never come.
void WaitingEntry() { ConsoleReadKey(); }

// Reads what the scenario put in its start directory, back on the screen.
void ReaderEntry() {
  std::ifstream in("IN.TXT");
  std::string line;
  std::getline(in, line);
  ConsoleWrite(line);
  ConsoleClear();
  ConsoleWrite("after");
  // With the 200 ms tone this makes the 450 virtual ms the test expects.
  Delay(250);
  ConsoleTone(330, 200);
  PlatformExit(0);
}

// Holds in a Delay while keys arrive: only anyTime ones can come in.
void DelayingEntry() {
  Delay(5000);
  ConsoleWrite(ConsoleKeyWaiting() ? "key" : "none");
  ConsoleWrite("@" + std::to_string(SimNowMs()));
  PlatformExit(0);
}

// Brings the machine up on com1, notes how many caller bytes each input
// poll pass brought into the ring, and sends back what came.
void EchoLineEntry() {
  PlatformStart();
  ComInit();
  ComOpen(1, 2400, 0, 8, 1, 4096, 4096);
  std::string counts;
  while (ComRxCount(1) == 0) IdleYield();
  // Taken before a byte is read, so it is what the ring held when the wait ended: 5 for "hello" if
  // one pass brought it all.
  counts += std::to_string(ComRxCount(1));
  std::string got;
  while (ComRxCount(1) > 0) got += static_cast<char>(ComGetByte(1));
  ConsoleWrite(counts + " " + (ComCarrier(1) ? "carrier" : "no carrier"));
  // The reply is given time to leave the transmit ring before the port is closed.
  ComPutString(1, "echo:" + got);
  while (ComTxCount(1) > 0) Relax();
  ComClose(1, false);
  PlatformExit(0);
}

}  // namespace

TEST(Scenario, CallerBytesOfOnePollPassAreAllInTheRingAndTheLineIsCaptured) {
  Scenario scenario;
  scenario.sim.events = {CallerBytes(2000, "hello")};
  ScenarioResult r = RunScenario(scenario, EchoLineEntry);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.local, "5 carrier");
  EXPECT_EQ(r.caller, "echo:hello");
  EXPECT_FALSE(r.mcr.empty());
  EXPECT_GE(r.virtualMs, 2000u);

  scenario.sim.carrier = false;
  EXPECT_EQ(RunScenario(scenario, EchoLineEntry).local, "5 no carrier");
}

TEST(Scenario, ABadMachineCfgStopsTheMachineWithExitCode78) {
  Scenario scenario;
  scenario.files["DOOR/Machine.cfg"] = "console = utf8\nspeed = 9600\n";
  ScenarioResult r = RunScenario(scenario, EchoLineEntry);
  EXPECT_EQ(r.exitCode, 78);
  EXPECT_EQ(r.errors, "corvane: Machine.cfg line 2: unknown setting \"speed\"\n");
  EXPECT_TRUE(r.local.empty());
}

TEST(Scenario, KeysArriveInVirtualTimeCountedFromThePreviousEvent) {
  Scenario scenario;
  // Times add up: "a" at 1000, "bc" at 1000 + 500 = 1500 for both keys, and Enter at 1500 + 180000
  // = 181500, which ends the loop without being logged.
  scenario.sim.events = {LocalKeys(1000, "a"), LocalKeys(500, "bc"), LocalKeys(180'000, "\r")};
  ScenarioResult r = RunScenario(scenario, KeyLoggerEntry);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.local, "Ready\r\n97@1000 98@1500 99@1500 ");
  EXPECT_EQ(r.localColors, (std::vector<int>{14, -1}));
  EXPECT_EQ(r.localColorOffsets, (std::vector<std::size_t>{0, 5}));
  EXPECT_EQ(r.virtualMs, 181'500u);
  EXPECT_EQ(r.File("DOOR/left.txt"), "bye");
  // Column 4 is the "y" of "Ready", the last cell written before the colour was reset.
  EXPECT_EQ(RenderLocal(r).ColorAt(0, 4), 14);
}

TEST(Scenario, FilesAreLaidOutUnderTheRootAndFoundInAnyCase) {
  Scenario scenario;
  scenario.startDir = "SF/DOOR";
  scenario.files = {{"SF/DOOR/IN.TXT", "from the test\r\n"}, {"SF/UPLOADS/", ""}};
  ScenarioResult r = RunScenario(scenario, ReaderEntry);
  EXPECT_EQ(r.exitCode, 0);
  // getline stops at the LF and keeps the CR, so a "\r" stands before the clear.
  EXPECT_EQ(r.local, "from the test\r\fafter");
  EXPECT_EQ(RenderLocal(r).Row(0), "after");
  EXPECT_EQ(r.tones, (std::vector<std::pair<unsigned, unsigned>>{{330, 200}}));
  EXPECT_EQ(r.virtualMs, 450u);
  EXPECT_TRUE(r.Exists("sf/uploads"));
  EXPECT_EQ(r.File("sf/door/in.txt"), "from the test\r\n");
  EXPECT_FALSE(r.Exists("SF/NOTHERE"));
}

TEST(Scenario, OnlyAnyTimeEventsArriveDuringADelay) {
  for (bool anyTime : {false, true}) {
    Scenario scenario;
    // The key falls due at 100, inside the 5000 ms Delay. Without anyTime it needs an input poll
    // pass, and DelayingEntry makes none before it looks.
    scenario.sim.events = {LocalKeys(100, "x", anyTime)};
    ScenarioResult r = RunScenario(scenario, DelayingEntry);
    EXPECT_EQ(r.local, anyTime ? "key@5000" : "none@5000");
  }
}

TEST(Scenario, AReturnFromTheEntryIsExitCode99) {
  ScenarioResult r = RunScenario(Scenario{}, ReturningEntry);
  EXPECT_EQ(r.exitCode, kSimExitEntryReturned);
  // A return has its own exit code but does not count as a failed run.
  EXPECT_TRUE(r.failure.empty());
}

TEST(Scenario, ADoorWaitingForEverIsStoppedAndReported) {
  ScenarioResult r;
  // The runner reports the stall with ADD_FAILURE; this macro expects exactly one such failure
  // holding the text, and keeps it from failing the test.
  EXPECT_NONFATAL_FAILURE(r = RunScenario(Scenario{}, WaitingEntry), "stalled");
  EXPECT_EQ(r.exitCode, kSimExitStalled);
  EXPECT_NE(r.errors.find("24 virtual hours"), std::string::npos) << r.errors;
  EXPECT_GE(r.virtualMs, 24u * 3600 * 1000);
}
