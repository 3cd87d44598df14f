#include "platform/dos/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
std::string Size(std::size_t bytes) {
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string* text,
                   std::string* error, bool* missing) {
  // O_NONBLOCK: opening a pipe with no writer must not wait; the check
  // below refuses it anyway.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (missing) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) {
    *error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "is not a regular file";
    return false;
  }
  const std::string tooLong = "is longer than " + Size(maxBytes);
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    close(fd);
    *error = tooLong;
    return false;
  }
  // Room for the file as it is and one byte more, to see it grow while it
  // is read; a file that grows gets more room, never beyond the bound.
  std::string read(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == read.size()) {
      if (read.size() > maxBytes) break;
      read.resize(std::min(read.size() * 2, maxBytes + 1));
    }
    ssize_t n = ::read(fd, read.data() + got, read.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot be read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  if (got > maxBytes) {
    *error = tooLong;
    return false;
  }
  read.resize(got);
  *text = std::move(read);
  return true;
}
