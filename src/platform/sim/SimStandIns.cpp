// A weak stand-in for the file services' fault setter while they are being
// built; the real definition replaces it.
#include <cstdio>
#include <cstdlib>

#include "platform/sim/Sim.h"

#define WEAK __attribute__((weak))

namespace {
[[noreturn]] void Missing(const char* name) {
  std::fprintf(stderr, "sim: %s is not built yet\n", name);
  std::abort();
}
}  // namespace

// Without the file services' fault injection a scripted fault cannot be
// honoured: say so rather than run without it.
WEAK void SimSetWriteFaults(const std::vector<SimWriteFault>& faults) {
  if (!faults.empty()) Missing(__func__);
}
