#pragma once
// Bringing the machine up and ending the process.
#include <string_view>

// Reads Machine.cfg in the start directory and brings up the console, the
// drive table and the hardware model. A bad Machine.cfg ends the process
// with its line number and reason on stderr and exit code 2.
void PlatformStart();

// Puts the console and the lines back in order and ends the process.
[[noreturn]] void PlatformExit(int code);
