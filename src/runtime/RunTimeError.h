#pragma once
// The run-time error report: "Runtime error N at LOCATION." on the local
// screen, the serial port released (vector and mask back, DTR kept), and
// the process ended with exit code N.
#include <string>
#include <string_view>

[[noreturn]] void RunTimeError(int code, std::string_view location);

// Ends the door with the report when a DOS call failed; returns otherwise.
// The location names the routine and the file or directory.
inline void CheckDos(int error, std::string_view routine, std::string_view path);
[[noreturn]] void RunTimeErrorAt(int code, std::string_view routine, std::string_view what);
// The same for a DOS path: the line on stderr (and in the event log) also
// names the Linux file or folder the path stands for; the console's line
// stays as the door has always shown it.
[[noreturn]] void RunTimeErrorAtPath(int code, std::string_view routine, std::string_view path);

// For a check of the setup that goes on past a failure: while a trap is set
// (nullptr clears it), a run-time error hands its code and its report line
// to the trap before anything else, and the trap leaves by throwing; the
// door's ending is then not run.
void SetRunTimeErrorTrap(void (*trap)(int code, const std::string& report));

inline void CheckDos(int error, std::string_view routine, std::string_view path) {
  if (error != 0) RunTimeErrorAtPath(error, routine, path);
}
