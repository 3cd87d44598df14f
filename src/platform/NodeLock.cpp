#include "platform/NodeLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/ProgramGroup.h"
#include "platform/SysopFile.h"

namespace {

// The held lock's descriptor stays open for the life of the process:
// closing any descriptor of the file would let the lock go.
// The file is never opened twice for that reason.
int heldFd = -1;
std::string heldDir;
std::string heldPath;
dev_t heldDev = 0;
ino_t heldIno = 0;
bool replacementTold = false;

// Attempts at a lock file that is replaced between its open and its lock.
constexpr int kTakeAttempts = 20;
// How often a holder looks at the lock file's path (NodeLock.h).
constexpr int64_t kKeepLookEveryMs = kNodeLockLookEveryMs;
int64_t lastKeepLookMs = 0;

std::string LockPath(const std::string& dir) {
  return (dir.empty() || dir.back() != '/' ? dir + "/" : dir) + kNodeLockFile;
}

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The one open of a lock file, for the door and for a check alike: read and
// write (a lock for writing needs it), no symbolic link followed, and no
// wait (a FIFO there must not hold the door). Only a regular file serves.
int OpenLockFile(const std::string& path, bool create, struct stat* st, std::string* error) {
  int fd = OpenWithoutWaiting(path, O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0));
  if (fd < 0) {
    const int err = errno;
    struct stat link;
    if (err == ELOOP && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      *error = "the node lock " + path + " is a symbolic link, which the door does not follow";
    } else if (err == EISDIR) {
      *error = "the node lock " + path + " is a directory";
    } else {
      *error = "cannot open the node lock " + path + ": " + std::strerror(err);
    }
    errno = err;
    return -1;
  }
  if (fstat(fd, st) != 0) {
    const int err = errno;
    close(fd);
    *error = "cannot open the node lock " + path + ": " + std::strerror(err);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    close(fd);
    *error = "the node lock " + path + " is not a regular file" +
             (S_ISFIFO(st->st_mode) ? " (a FIFO)" : "");
    errno = EINVAL;  // there, but no lock file
    return -1;
  }
  return fd;
}

// Whether path names the file open as st now.
bool PathNames(const std::string& path, const struct stat& st) {
  struct stat now;
  return stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

struct flock WholeFile(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file
  return lock;
}

}  // namespace

NodeLockResult TryNodeLock(const std::string& dir, std::string* error) {
  const std::string path = LockPath(dir);
  struct stat st;
  if (heldFd >= 0 && (dir == heldDir || (stat(path.c_str(), &st) == 0 && st.st_dev == heldDev &&
                                         st.st_ino == heldIno))) {
    return NodeLockResult::kTaken;
  }
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    int fd = OpenLockFile(path, true, &st, error);
    if (fd < 0) return NodeLockResult::kFailed;
    struct flock lock = WholeFile(F_WRLCK);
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
    // A file removed or renamed over between the open and the lock is no
    // longer the node's lock: another door may hold the one there now.
    if (!PathNames(path, st)) {
      close(fd);
      continue;
    }
    if (heldFd >= 0) close(heldFd);
    heldFd = fd;
    heldDir = dir;
    heldPath = path;
    heldDev = st.st_dev;
    heldIno = st.st_ino;
    replacementTold = false;
    return NodeLockResult::kTaken;
  }
  *error = "the node lock " + path + " is replaced again and again while it is taken";
  return NodeLockResult::kFailed;
}

const std::string& NodeLockDir() { return heldDir; }

void NodeLockKeep() {
  if (heldFd < 0) return;
  const int64_t now = NowMs();
  if (now - lastKeepLookMs < kKeepLookEveryMs) return;
  lastKeepLookMs = now;
  struct stat st;
  if (fstat(heldFd, &st) == 0 && PathNames(heldPath, st)) return;
  // The path names another file now, or none: the lock is taken again
  // there, so that a door started from now on finds the node busy.
  std::string error;
  const int oldFd = heldFd;
  heldFd = -1;  // TryNodeLock must not take the old file for the node's
  const NodeLockResult result = TryNodeLock(heldDir, &error);
  // The old descriptor stays open: where a volume's file numbers are not
  // to be trusted it may be the same file, and closing any descriptor of a
  // file lets go of the process's lock on it.
  if (result == NodeLockResult::kTaken) return;
  heldFd = oldFd;
  if (replacementTold) return;
  replacementTold = true;
  const std::string told =
      "The node lock " + heldPath + " was removed or replaced while this door ran" +
      (result == NodeLockResult::kBusy ? ", and another door holds the new one"
                                       : " and cannot be taken again: " + error) +
      ".";
  ConsoleReport(told);
  LogEvent(told);
}

NodeLockResult LookAtNodeLock(const std::string& dir, long* holder, std::string* error) {
  const std::string path = LockPath(dir);
  struct stat st;
  int fd = OpenLockFile(path, false, &st, error);
  if (fd < 0) {
    if (errno != ENOENT) return NodeLockResult::kFailed;
    // No lock file yet: the door creates it, which needs the directory.
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
      return NodeLockResult::kTaken;
    }
    *error = "cannot create the node lock " + path + ": " + std::strerror(errno);
    return NodeLockResult::kFailed;
  }
  struct flock lock = WholeFile(F_WRLCK);
  const bool looked = fcntl(fd, F_GETLK, &lock) == 0;
  const int err = errno;
  close(fd);
  if (!looked) {
    *error = "cannot lock the node lock " + path + ": " + std::strerror(err);
    return NodeLockResult::kFailed;
  }
  if (lock.l_type == F_UNLCK) return NodeLockResult::kTaken;
  *holder = lock.l_pid;
  return NodeLockResult::kBusy;
}

namespace {

// This boot's id: a group noted before a reboot is long gone.
std::string BootId() {
  char id[64] = {};
  int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = read(fd, id, sizeof id - 1);
  close(fd);
  std::string text(id, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void WriteNote(const std::string& note) {
  if (heldFd < 0) return;
  if (ftruncate(heldFd, 0) != 0) return;
  ssize_t ignored = pwrite(heldFd, note.data(), note.size(), 0);
  (void)ignored;
}

}  // namespace

void NodeLockNoteProgram(int group) {
  if (group <= 0) {
    WriteNote("");
    return;
  }
  const unsigned long long start = ProcessStartTicks(group);
  if (start == 0) return;
  WriteNote("program group " + std::to_string(group) + " " + std::to_string(start) + " " +
            BootId() + "\n");
}

LeftProgram NodeLockTakeLeftProgram() {
  LeftProgram left;
  if (heldFd < 0) return left;
  char text[160] = {};
  ssize_t n = pread(heldFd, text, sizeof text - 1, 0);
  if (n <= 0) return left;
  char boot[64] = {};
  int group = 0;
  unsigned long long start = 0;
  if (std::sscanf(text, "program group %d %llu %63s", &group, &start, boot) == 3 && group > 0 &&
      start > 0 && BootId() == boot) {
    left.group = group;
    left.startTicks = start;
  }
  WriteNote("");
  return left;
}
