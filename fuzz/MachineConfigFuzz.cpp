// Machine.cfg as the platform parses it: a text either gives a machine whose
// settings are in range or is refused with the number of its bad line.
#include <cstdlib>
#include <string>

#include "platform/MachineConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MachineConfig config;
  std::string error;
  if (ParseMachineConfig(text, &config, &error)) {
    for (const ComSetting& com : config.coms) {
      if (com.port < 1 || com.port > 8) std::abort();
    }
    for (const DriveSetting& drive : config.drives) {
      if (drive.letter < 'A' || drive.letter > 'Z') std::abort();
    }
  } else if (error.rfind("Machine.cfg line ", 0) != 0) {
    std::abort();
  }
  return 0;
}
