#pragma once
// Inside the host platform only: what its console, clock and process parts
// share.
#include <string>

// The console: takes over stdin and stdout (raw mode on a terminal, the
// way back put in place for every way out) and gives them back.
void ConsoleStart(bool cp437);
void ConsoleRestore();
void ConsoleFlush();

// For the wait calls: the descriptor to watch for keys, or -1 when no more
// input is wanted (its end was seen, the key buffer is full, or a program
// run from the door has the terminal); and the read when it is ready.
int ConsoleInputFd();
void ConsoleTakeInput();
void ConsoleInputLooked();  // the wait watched stdin: no need to look again at once

// Set by PlatformStart once the hardware model is up; from then on every
// wait call services it.
extern bool HostHardwareUp;

// A part of the machine that could not be set up when the door first used
// it (a com line of Machine.cfg): the process ends as for a machine that
// cannot start, with the reason on stderr and exit code 78.
[[noreturn]] void HostMachineFault(const std::string& reason);
