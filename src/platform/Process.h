#pragma once
// Bringing the machine up and ending the process.
#include <string_view>

// The exit code of a machine that cannot start (a bad Machine.cfg, a drive
// that is not a directory, a line that cannot be set up), apart from every
// DOS error number the door ends with.
constexpr int kMachineCannotStart = 78;

// Reads Machine.cfg in the start directory and brings up the console, the
// drive table and the hardware model. A machine that cannot start ends the
// process with its reason on stderr (naming the Machine.cfg line to blame)
// and exit code kMachineCannotStart.
void PlatformStart();

// Puts the console and the lines back in order and ends the process.
[[noreturn]] void PlatformExit(int code);
