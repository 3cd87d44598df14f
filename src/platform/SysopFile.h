#pragma once
// The files Machine.cfg names for the door to write (the event log, the
// hang-up file) are opened like the door's other files: without waiting,
// so that a FIFO no one reads cannot hold the door in its open (where a
// signal would not end the wait). What opens must be a regular file, or a
// character device the sysop named on purpose (/dev/stderr on a terminal,
// /dev/console, /dev/null); a FIFO, a socket or a directory is refused.
#include <string>

// Opens path for writing (with O_APPEND when append is set), creating a
// regular file when nothing is there. The descriptor is close-on-exec and
// non-blocking (a device that takes nothing makes a write fail, not wait);
// *isRegular says whether it is a regular file. -1 with *why (such as "is a
// FIFO, not a regular file or a character device") when it cannot be used.
int OpenSysopFile(const std::string& path, bool append, bool* isRegular, std::string* why);

// The open every such file gets (the node lock's too): flags with
// close-on-exec, no controlling terminal and no wait added, new files
// 0644, and an open cut short by a signal made again.
int OpenWithoutWaiting(const std::string& path, int flags);
