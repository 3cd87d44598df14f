#pragma once
// What the benchmark drivers share: the real door started on a pty as the
// sysop's console, a caller's line on loopback, and a monotonic clock.
#include <sys/types.h>

#include <string>

double Now();  // monotonic seconds

// A loopback port nobody listens on now; -1 when none could be had.
int FreeLoopbackPort();
// A connection to a loopback port, or -1.
int ConnectLoopback(int port);

// Adds "com1 = listen 127.0.0.1:PORT" to DOOR-DIR/Machine.cfg on a free port;
// returns the port, or -1.
int AddListenLine(const std::string& doorDir);

// Runs the door in doorDir with a new 80x25 pty as its console; returns the
// pty's master side and sets *pid, or returns -1.
int StartDoorOnPty(const std::string& door, const std::string& doorDir, pid_t* pid);
