#include "platform/SetupFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

HostPlace LookAtHostPath(const std::string& path) {
  HostPlace place;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return place;
  place.exists = true;
  place.isDirectory = S_ISDIR(st.st_mode);
  place.isRegular = S_ISREG(st.st_mode);
  place.size = st.st_size;
  // AT_EACCESS: the effective user's rights, as an open or an exec would
  // meet them; a read-only mount denies writing even to root.
  place.readable = faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  place.writable = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  place.executable = faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
  return place;
}

std::string StartDirectory() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}
