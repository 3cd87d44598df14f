#pragma once
// What a check of the setup asks of the host without changing anything: how
// a file or folder stands for this process, and whether a node is in use.
#include <string>

struct HostPlace {
  bool exists = false;
  bool isDirectory = false;
  bool isRegular = false;
  long long size = 0;
  // As this process may use it (its effective user, a read-only mount
  // counted): what the door could do there.
  bool readable = false;
  bool writable = false;
  bool executable = false;
};
HostPlace LookAtHostPath(const std::string& path);

// Whether a door holds the node lock of the directory dir now, without
// taking it and without creating the lock file; *holder gets its process id.
bool NodeLockHeld(const std::string& dir, long* holder);

// The directory the process was started in.
std::string StartDirectory();
