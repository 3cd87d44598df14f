#pragma once
// What a check of the setup asks of the host without changing anything: how
// a file or folder stands for this process (NodeLock.h tells how a node's
// lock stands).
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

// The directory the process was started in.
std::string StartDirectory();
