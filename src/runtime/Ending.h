#pragma once
// What must happen before the door ends, asked for by the layers that know
// it: the driver gives its ports back as it found them, and the transfer-log
// pass writes back the credits it holds. The ending routines run them
// without knowing who asked.

// The release of what a lower layer holds (the serial ports): a run-time
// error runs it first, before its report, so the line is back in order
// whatever failed.
void SetReleaseHook(void (*release)());
void RunReleaseHook();

// A duty the door owes before it ends (the transfer-log pass sets one while
// it holds credits not yet written back): every ending runs it once, first.
void SetEndingDuty(void (*duty)());
void RunEndingDuty();
