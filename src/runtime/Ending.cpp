#include "runtime/Ending.h"

#include "platform/Process.h"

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

// The line comes first, as for a run-time error: a duty that fails ends the
// door from inside, through a run-time error, with the caller already back.
void EndDoor(int code) {
  RunReleaseHook();
  RunEndingDuty();
  PlatformExit(code);
}
