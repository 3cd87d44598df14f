#include "platform/NodeLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The held lock's descriptor stays open for the life of the process:
// closing any descriptor of the file would let the lock go.
// The file is never opened twice for that reason.
int heldFd = -1;
std::string heldDir;
dev_t heldDev = 0;
ino_t heldIno = 0;

}  // namespace

NodeLockResult TryNodeLock(const std::string& dir, std::string* error) {
  const std::string path = (dir.empty() || dir.back() != '/' ? dir + "/" : dir) + kNodeLockFile;
  struct stat st;
  if (heldFd >= 0 && (dir == heldDir || (stat(path.c_str(), &st) == 0 && st.st_dev == heldDev &&
                                         st.st_ino == heldIno))) {
    return NodeLockResult::kTaken;
  }
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = "cannot open the node lock " + path + ": " + std::strerror(errno);
    return NodeLockResult::kFailed;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "the node lock " + path + " is not a regular file";
    return NodeLockResult::kFailed;
  }
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file
  int rc;
  do {
    rc = fcntl(fd, F_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    close(fd);
    if (err == EAGAIN || err == EACCES) return NodeLockResult::kBusy;
    *error = "cannot lock the node lock " + path + ": " + std::strerror(err);
    return NodeLockResult::kFailed;
  }
  if (heldFd >= 0) close(heldFd);
  heldFd = fd;
  heldDir = dir;
  heldDev = st.st_dev;
  heldIno = st.st_ino;
  return NodeLockResult::kTaken;
}

const std::string& NodeLockDir() { return heldDir; }
