// Machine.cfg read from the door's directory as the machine reads it at
// start-up. The first byte picks what the name is on disk: the rest of the
// input as a file, that text grown past the 64 KB bound, a directory, a
// link to /dev/zero or a pipe. A regular file within the bound gives what
// its text parses to; anything else is refused with its reason, never read
// without end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzRig.h"
#include "platform/MachineConfig.h"
#include "platform/dos/MachineFile.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path dir = fuzzrig::Root() / "DOOR";
  // The name on disk in any case, as a sysop may write it.
  const fs::path file = dir / ((data[0] & 8) ? "MACHINE.CFG" : "Machine.cfg");
  std::error_code ignored;
  fs::remove_all(dir / "Machine.cfg", ignored);
  fs::remove_all(dir / "MACHINE.CFG", ignored);
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int form = data[0] % 8;
  bool readable = false;
  switch (form) {
    case 0:
    case 1:
    case 2:
    case 3:
      fuzzrig::Spill(file.lexically_relative(fuzzrig::Root()).string(), text);
      readable = true;
      break;
    case 4:
      text.resize(kMachineConfigMaxBytes + 1 + text.size() % 1024, '#');
      fuzzrig::Spill(file.lexically_relative(fuzzrig::Root()).string(), text);
      break;
    case 5: fs::create_directory(file); break;
    case 6: fs::create_symlink("/dev/zero", file); break;
    case 7: mkfifo(file.c_str(), 0644); break;
  }
  MachineConfig loaded, parsed;
  std::string loadError, parseError;
  const bool loadedOk = LoadMachineConfig(dir.string(), &loaded, &loadError);
  if (!readable) {
    if (loadedOk || loadError.find(file.filename().string() + ": is ") != 0) std::abort();
    return 0;
  }
  const bool parsedOk = ParseMachineConfig(text, &parsed, &parseError);
  if (loadedOk != parsedOk) std::abort();
  if (!loadedOk && loadError != parseError) std::abort();
  if (loadedOk &&
      (loaded.coms.size() != parsed.coms.size() || loaded.drives.size() != parsed.drives.size() ||
       loaded.consoleCp437 != parsed.consoleCp437 || loaded.runCom != parsed.runCom)) {
    std::abort();
  }
  return 0;
}
