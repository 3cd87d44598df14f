#include "runtime/Ending.h"

namespace {
void (*releaseHook)() = nullptr;
void (*endingDuty)() = nullptr;

// Taken before it runs, so a hook that itself ends the door runs once.
void RunOnce(void (*&hook)()) {
  void (*taken)() = hook;
  hook = nullptr;
  if (taken != nullptr) taken();
}
}  // namespace

void SetReleaseHook(void (*release)()) { releaseHook = release; }
void RunReleaseHook() { RunOnce(releaseHook); }

void SetEndingDuty(void (*duty)()) { endingDuty = duty; }
void RunEndingDuty() { RunOnce(endingDuty); }
