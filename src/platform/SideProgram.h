#pragma once
// A program the door runs beside the session, not for the caller: no shell,
// its words as its arguments, the door's environment with some variables
// added, stdin /dev/null, stdout and stderr caught for the event log, in a
// process group of its own that is ended when its time is up (SIGHUP, then
// SIGKILL 3 seconds later) or when the machine is asked to hang up.
#include <cstdint>
#include <string>
#include <vector>

struct SideProgramRun {
  int startError = 0;  // the errno of a start that failed (0: it started)
  bool timeRanOut = false;
  int exitCode = -1;        // -1 when it did not exit of itself
  int signal = 0;           // the signal that ended it, or 0
  std::string output;       // what it wrote, the first kSideOutputKept bytes
  std::size_t dropped = 0;  // bytes written past those
  int64_t elapsedMs = 0;
};

constexpr std::size_t kSideOutputKept = 4096;

// Runs words (the program, looked up on PATH when it has no slash, and its
// arguments) in dir with env ("NAME=VALUE" each, over the door's own) and
// waits at most limitSeconds for it, and what is left of its group.
SideProgramRun RunSideProgram(const std::vector<std::string>& words,
                              const std::vector<std::string>& env, const std::string& dir,
                              uint32_t limitSeconds);
