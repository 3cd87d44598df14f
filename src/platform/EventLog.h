#pragma once
// The event log of Machine.cfg ("log = PATH", or "log = stderr"): one line
// an event, "TIME NODE "CALLER" EVENT", TIME in ISO 8601 with its offset
// from UTC and NODE the node's (the start) directory, so that the sysop of
// several nodes can tell who did what where. Each line is appended whole,
// in one write, under an fcntl lock every append takes: several nodes write
// one log without tearing each other's lines. No log setting, no log.
#include <string>
#include <string_view>

// Inside the platform: the log setting as Machine.cfg gave it (empty for
// none, "stderr", or a path) and the node's directory. A log file that
// cannot be opened for appending is a machine that cannot start: false
// with the reason.
bool EventLogStart(const std::string& setting, const std::string& nodeDir, std::string* error);

// Whether a log is kept: an event that costs work to describe is then
// described only for a log.
bool EventLogOn();

// The caller's name (CP437, as the door information file gave it) for every
// line after; "-" until the door has read it.
void EventLogCaller(std::string_view cp437Name);

// One event line (the event text is CP437, shown in UTF-8; control bytes
// become "?", so a line stays one line). A write that fails is told on
// stderr once and the door goes on: its caller matters more than its log.
void LogEvent(std::string_view cp437Event);

// The reason of the ending under way ("caller dropped carrier"), written
// with the exit code as the "end" event when the process ends.
void EventLogEnding(std::string_view reason);

// Inside the platform: the "end" event, written by the process's end.
void EventLogExit(int code);

// The line as it is written, for a given time text (the tests' view).
std::string EventLogLine(std::string_view time, std::string_view cp437Event);
