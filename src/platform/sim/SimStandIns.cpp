// Weak stand-ins for the sim's scripted line and file-fault setter while
// their parts are being built; the real definitions replace them. Reaching
// one that cannot do its work aborts with its name.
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

WEAK void SimLineDeliver(const std::string&) { Missing(__func__); }
WEAK void SimLineSetCarrier(bool) { Missing(__func__); }
WEAK void SimLineSetCts(bool) { Missing(__func__); }
WEAK const std::string& SimLineSent() { Missing(__func__); }
WEAK const std::vector<uint8_t>& SimLineMcrHistory() { Missing(__func__); }

// Without the file services' fault injection a scripted fault cannot be
// honoured: say so rather than run without it.
WEAK void SimSetWriteFaults(const std::vector<SimWriteFault>& faults) {
  if (!faults.empty()) Missing(__func__);
}
