#pragma once
// Session scenarios: a program entry (the door's by default) run on the sim
// machine in a child process, over a fresh directory tree, with scripted
// keys, caller bytes and line changes in virtual time; then what it showed,
// sent and left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/Door.h"
#include "handover/Startup.h"
#include "platform/sim/Sim.h"

struct Scenario {
  // Path under the root, '/'-separated, e.g. "DOOR/Corvane.cfg"; a path
  // ending in '/' makes an empty directory.
  std::map<std::string, std::string> files;
  std::string startDir = "DOOR";  // under the root; drive C is the root
  SimSetup sim;                   // captureDir and rootDir are filled in by the runner
};

struct ScenarioResult {
  int exitCode = -1;    // -1 when the child did not exit by itself
  std::string failure;  // why the run went wrong (signal, time limit, stall); empty otherwise
  std::string errors;   // what the run wrote on stderr (also passed on to the test's stderr)
  std::string local;    // the local transcript: bytes written, "\r\n" line ends, "\f" clears
  std::vector<int> localColors;                // colour set, in order; -1 for the normal attribute
  std::vector<std::size_t> localColorOffsets;  // where in `local` each colour was set
  std::vector<std::pair<unsigned, unsigned>> tones;  // hz, ms
  std::string caller;                                // every byte the UARTs sent
  std::vector<uint8_t> mcr;                          // every MCR value written, in order
  uint64_t virtualMs = 0;                            // virtual time at the end
  std::string root;  // the host directory of drive C, kept while the result lives

  // The file's contents (names matched case-insensitively, as the door's DOS
  // names may differ in case); a missing file is a test failure.
  std::string File(const std::string& path) const;
  bool Exists(const std::string& path) const;

  std::shared_ptr<void> tree;  // removes the directory tree with the last copy
};

// Runs entry (a return from it is exit code 99) in a child process whose
// current directory is root/startDir; the child is killed after 100 s of real
// time, which is reported as a test failure, as is a death by a signal.
ScenarioResult RunScenario(const Scenario& scenario, void (*entry)() = DoorMain);

// For an entry: a labelled number on the local screen, "[label 42" and a
// line end, for the test to find what the door read.
void ShowLine(std::string_view label, int64_t value);

// The entry run in a DOOR directory that holds nothing.
ScenarioResult RunInEmptyDoor(void (*entry)());

// Whether the run ended with the exit code and showed the report on the
// local console: EXPECT_TRUE(EndedWith(result, 2, "Runtime error 2 at ...")).
::testing::AssertionResult EndedWith(const ScenarioResult& result, int exitCode,
                                     std::string_view report);

// Script steps: afterMs counts from the previous event's delivery. An event
// is delivered at the door's next input poll pass; with anyTime at any wait.
SimEvent LocalKeys(uint32_t afterMs, std::string keys, bool anyTime = false);
SimEvent CallerBytes(uint32_t afterMs, std::string bytes, bool anyTime = false);
SimEvent CarrierDown(uint32_t afterMs, bool anyTime = false);
SimEvent CarrierUp(uint32_t afterMs, bool anyTime = false);
SimEvent CtsDown(uint32_t afterMs, bool anyTime = false);
SimEvent CtsUp(uint32_t afterMs, bool anyTime = false);
SimEvent HoldOutput(uint32_t afterMs, bool anyTime = false);
SimEvent ReleaseOutput(uint32_t afterMs, bool anyTime = false);
// The file server stops answering for good, at the next input poll.
SimEvent VolumeGone(uint32_t afterMs);
