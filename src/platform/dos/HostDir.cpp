#include "platform/dos/HostDir.h"

#include "platform/dos/HostCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

HostDirReader::HostDirReader(const char* path) {
  path_ = path[0] == '\0' ? "/" : path;
  fd_ = HostOpen(path_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

HostDirReader::~HostDirReader() {
  if (fd_ >= 0) close(fd_);
}

const char* HostDirReader::Next() {
  if (fd_ < 0) return nullptr;
  if (at_ >= used_) {
    ssize_t n = HostGetdents(fd_, buffer_, sizeof buffer_, path_);
    if (n <= 0) return nullptr;
    used_ = static_cast<std::size_t>(n);
    at_ = 0;
  }
  const dirent64* entry = reinterpret_cast<const dirent64*>(buffer_ + at_);
  at_ += entry->d_reclen;
  return entry->d_name;
}
