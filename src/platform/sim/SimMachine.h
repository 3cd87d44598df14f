#pragma once
// Inside the sim only: what its clock, console and process parts share.
#include <cstdint>
#include <string>

#include "platform/sim/Sim.h"

// The clock: starts the virtual time at the setup's date and time of day and
// takes over its scripted events.
void SimClockStart(const SimSetup& setup);

// Set by PlatformStart once the hardware model is up; from then on every
// wait call services it and the captures include the line.
extern bool SimHardwareUp;

// The console: the keyboard queue that scripted local keys go to, and the
// captures written at exit.
void SimConsoleReset();  // an empty screen, no keys waiting
void SimKeyboardType(const std::string& keys);
const std::string& SimLocalTranscript();
std::string SimLocalColorCapture();  // "offset colour" lines, -1 for normal
std::string SimToneCapture();        // "hz ms" lines

// Writes every capture to the setup's capture directory and ends the
// process at once with the code.
[[noreturn]] void SimFinish(int code);
