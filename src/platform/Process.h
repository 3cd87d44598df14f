#pragma once
// Bringing the machine up and ending the process.
// Defined in platform/host/Process.cpp (Linux) and platform/sim/SimProcess.cpp
// (the tests' machine); the hang-up signals in platform/HangUpSignals.cpp for
// both. RunProgram is platform/host/ProgramRun.cpp, built into both: the sim
// runs a door's programs for real too (they get /dev/null for its caller).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The exit code of a machine that cannot start (a bad Machine.cfg, a drive
// that is not a directory, a line that cannot be set up), apart from every
// DOS error number the door ends with.
constexpr int kMachineCannotStart = 78;

// A launcher's call, before PlatformStart: makes the first of the node
// directories root/NODE1 .. root/NODEcount whose node lock is free the
// start directory, holding its lock. With every node busy the caller on
// an inherited descriptor (as NODE1's Machine.cfg names it) hears "all
// nodes busy" and is hung up on, and the process ends with kNodeBusy.
void PlatformEnterFirstFreeNode(const std::string& root, int count);

// Takes the node lock of the start directory (NodeLock.h): a node in use
// by another door ends the process at once with kNodeBusy, one line on
// stderr and "node busy" to a caller on an inherited descriptor, nothing
// written. Then reads Machine.cfg in the start directory and brings up
// the console, the drive table and the hardware model. A machine that cannot start ends the
// process with its reason on stderr (naming the Machine.cfg line to blame)
// and exit code kMachineCannotStart.
void PlatformStart();

// Puts the console and the lines back in order and ends the process. After
// a hang-up the machine was asked for, a code of 0 becomes the one the
// request asks for (see EndingExitCode). The door ends through EndDoor,
// which gives its ports back and settles what it owes before calling this.
[[noreturn]] void PlatformExit(int code);

// Runs words (the program and its arguments) in dir as a program of the
// door and waits for it, for at most limitSeconds (0: no limit): the line of
// the port the door closed last is its stdin and stdout, the console is back
// in its own mode meanwhile, and the program and what it starts are ended
// with the call. Returns 0 once it ran, the errno of an exec that failed, or
// -1 when no process could be made; *timeRanOut says whether it was ended
// for its time, and *exitCode (when given) is its exit code, -1 when a
// signal ended it or its end was not seen.
int RunProgram(const std::string& dir, const std::vector<std::string>& words, uint32_t limitSeconds,
               bool* timeRanOut, int* exitCode = nullptr);

// A hang-up the machine was asked for: on the host, SIGTERM, SIGHUP or
// SIGINT (the console's Ctrl-C too). From then on every line shows no
// carrier and the door, a local session too, ends where it next looks at
// the carrier, as after a lost carrier.
bool HangUpRequested();

// For the machine itself: the handlers put in place at its start (a child
// it starts gets the defaults back), the signal that came (0: none), a
// descriptor that is readable once one came, for a wait to watch (-1 once
// the request is known: it is never read, so a wait need not look again),
// and the exit code an ending with code gives: 128 + the signal's number in
// place of 0 once a signal came.
void HangUpSignalsInstall();
void HangUpSignalsToDefault();
int HangUpSignal();
int HangUpWakeFd();
int EndingExitCode(int code);
