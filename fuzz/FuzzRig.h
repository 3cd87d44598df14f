#pragma once
// What the door's fuzz targets share: a scratch BBS tree that each input is
// written into, and a run of door code on the sim machine whose ending (a
// run-time error, a failed start) comes back as SimRunEnded instead of
// ending the fuzzer.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Process.h"
#include "platform/sim/Sim.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"

namespace fuzzrig {

namespace fs = std::filesystem;

// The scratch tree: drive C is its root, the door runs in C:\DOOR. It is
// made once per process, in memory where /dev/shm is there.
inline const fs::path& Root() {
  static const fs::path root = [] {
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/corvane-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("corvane fuzz: scratch directory");
      std::abort();
    }
    fs::path made = fs::canonical(pattern);
    fs::create_directories(made / "DOOR");
    fs::create_directories(made / "BBS");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Root(), ignored);
    });
    return made;
  }();
  return root;
}

inline void Spill(const std::string& below, std::string_view bytes) {
  std::ofstream out(Root() / below, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fresh door globals and a fresh sim, then entry() run up to its ending.
// Returns the exit code the run ended with, or -1 when entry returned.
template <typename Entry>
int RunDoor(Entry&& entry, SimSetup setup = {}) {
  setup.rootDir = Root().string();
  // The fuzzer's own paths are relative to where it started: the door's
  // directory changes are undone after each run.
  const fs::path started = fs::current_path();
  if (chdir((Root() / "DOOR").c_str()) != 0) std::abort();
  Session = SessionState{};
  Config = DoorConfig{};
  Config.DoorDir = "C:\\DOOR";
  Config.BbsDir = "C:\\BBS";
  SimConfigure(setup);
  ComInit();
  int code = -1;
  try {
    PlatformStart();
    std::forward<Entry>(entry)();
  } catch (const SimRunEnded& ended) {
    code = ended.code;
  }
  // A port left open by an ending is released, as the process end would.
  for (int port = 0; port < kComPortCount; ++port) {
    if (ComPorts[port] != nullptr) ComClose(static_cast<uint8_t>(port), false);
  }
  if (chdir(started.c_str()) != 0) std::abort();
  return code;
}

}  // namespace fuzzrig
