#pragma once
// The start-up up to the open port, and the normal return to the BBS.

// The start-up up to the open port: the machine, Corvane.cfg, the caller's
// values, the port, the start time.
void StartSession();
// The caller's port (0 for a local session) at BaudRate, no parity, 8 data
// bits, 1 stop bit, 4,096-byte rings: at start-up and after a transfer.
void OpenCallerPort();
// Ends the door with its run-time error when a directory of Corvane.cfg is missing.
void CheckDoorDirectories();
void ApplyOpenRate();
void RecordSessionStart();
// The start event of the event log: the caller's line and speed.
void LogStart();
[[noreturn]] void ReturnToBbs();
