#pragma once
// How the door ends, and what must happen before it, asked for by the
// layers that know it: the driver gives its ports back as it found them,
// and the transfer-log pass writes back the credits it holds. EndDoor runs
// them without knowing who asked.

// The release of what a lower layer holds (the serial ports): a run-time
// error runs it first, before its report, so the line is back in order
// whatever failed.
void SetReleaseHook(void (*release)());
void RunReleaseHook();

// A duty the door owes before it ends (the transfer-log pass sets one while
// it holds credits not yet written back): every ending runs it once, in
// EndDoor at the latest; an ending with more to show after it runs it first.
void SetEndingDuty(void (*duty)());
void RunEndingDuty();

// The one way the door ends, a planned ending and a run-time error alike:
// what a lower layer still holds is released (an open port is given back
// with DTR up, so the caller keeps the line), the duty the door owes is
// settled, and the process ends with code. What an ending says, logs and
// how it closes the caller's port come before it; a hook that already ran
// does not run again.
[[noreturn]] void EndDoor(int code);
