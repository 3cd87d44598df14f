#pragma once
// corvane --path: where a DOS path leads on this machine, as the door itself
// finds a file named in the transfer log. For the transfer program's
// wrappers, which are handed DOS paths and must name the same files.

// Resolves dosPath from the current directory (the door's, with its
// Machine.cfg) and prints the Linux path on stdout. Returns the exit code:
// 0 when the file or directory is there, else the DOS error number (2 no
// such file, 3 no such directory on the way, 15 no such drive) with the
// reason on stderr, or 78 when Machine.cfg stops a start-up.
int ShowHostPath(const char* dosPath);
