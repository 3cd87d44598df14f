#include "platform/SysopFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

std::string NotUsable(mode_t mode) {
  return std::string("is ") + KindOf(mode) + ", not a regular file or a character device";
}

}  // namespace

int OpenWithoutWaiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenSysopFile(const std::string& path, bool append, bool* isRegular, std::string* why) {
  int fd = OpenWithoutWaiting(path, O_WRONLY | O_CREAT | (append ? O_APPEND : 0));
  if (fd < 0) {
    const int err = errno;
    // A FIFO without a reader answers ENXIO, a directory EISDIR: the kind
    // of thing there says more than the error.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
      *why = NotUsable(st.st_mode);
    } else {
      *why = std::strerror(err);
    }
    errno = err;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    *why = NotUsable(st.st_mode);
    close(fd);
    errno = EINVAL;
    return -1;
  }
  *isRegular = S_ISREG(st.st_mode);
  return fd;
}
