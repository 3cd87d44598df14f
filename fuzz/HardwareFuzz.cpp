// Random sequences of UART and 8259 register accesses against the hardware
// model (the steps are tests/support/HardwarePlay.h's). Each input runs
// twice, with the short way of a byte's interrupt accesses and without it:
// every value read, the chips' state after every step and what the lines
// were sent must agree. The unit tests replay this target's seeds the same
// way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/HardwarePlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string told = hardwareplay::Differences(data, size);
  if (!told.empty()) {
    std::fprintf(stderr, "HardwareFuzz: %s\n", told.c_str());
    std::abort();
  }
  return 0;
}
