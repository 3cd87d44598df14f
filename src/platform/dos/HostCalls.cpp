// The file services' host calls and the wait for a network volume that
// stopped answering.
#include "platform/dos/HostCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/FileFaults.h"

namespace {

// How long one wait for the volume lasts before the call is made again.
constexpr unsigned kStepMs = 500;

// The outage being waited out, and the last fault of the machine met.
bool waiting = false;
bool gaveUp = false;  // one wait ran out: the run waits no more
unsigned waitedMs = 0;
int faultErrno = 0;      // of the last service call that met one
int lastFaultErrno = 0;  // kept for the report
std::string lastFaultWhere;

bool VolumeGone(int err) {
  switch (err) {
    case ENOTCONN:
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOLINK:
    case ECOMM: return true;
    default: return false;
  }
}

// File systems whose files a server keeps: an I/O error there is most
// likely the way to the server, which may come back. FUSE counts as one
// (network volumes are mounted through it); a volume whose type cannot be
// read because it does not answer is one, and *volumeErr then gets why.
bool OnNetworkVolume(const char* where, int fd, int* volumeErr) {
  struct statfs fs;
  int r = where != nullptr ? statfs(where, &fs) : fd >= 0 ? fstatfs(fd, &fs) : -1;
  if (r != 0 && where != nullptr && fd >= 0) r = fstatfs(fd, &fs);
  if (r != 0) {
    if (VolumeGone(errno)) *volumeErr = errno;
    return VolumeGone(errno) || errno == EIO;
  }
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546UL:  // FUSE
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL /* CIFS */:
    case 0xFE534D42UL /* SMB2 */:
    case 0x00C36400UL /* Ceph */:
    case V9FS_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case 0x7461636FUL /* OCFS2 */:
    case 0x01161970UL /* GFS2 */: return true;
    default: return false;
  }
}

// The folder a fault is told with: the path's own folder for a file, the
// path itself for a folder (or when it cannot be told).
std::string FolderOf(const char* where) {
  if (where == nullptr) return {};
  std::string path = where;
  struct stat st;
  if (stat(where, &st) == 0 && S_ISDIR(st.st_mode)) return path;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Cause(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The fault stands: the service fails with it. The report tells the first
// fault a service met, where it stopped. EIO and EBADFD on a network volume
// are the way to the server failing: the volume's fault, "drive not ready";
// EIO on a local disk is the disk's, a hardware failure.
void FaultStands(int err, bool network, const char* where) {
  if (faultErrno == 0) {
    lastFaultErrno = err;
    lastFaultWhere = FolderOf(where);
  }
  faultErrno = network && !VolumeGone(err) ? ENOTCONN : err;
}

void VolumeBack() {
  if (!waiting) return;
  waiting = false;
  const std::string back = "The file server answers again after " +
                           std::to_string((waitedMs + 999) / 1000) + " seconds; the door goes on.";
  ConsoleLineEnd();
  ConsoleReport(back);
  LogEvent(back);
  waitedMs = 0;
}

template <class Call>
auto Retried(const char* where, int fd, Call call) -> decltype(call()) {
  for (;;) {
    if (int injected = FileHostFault(where)) {
      if (WaitOutFault(injected, where, fd)) continue;
      errno = injected;
      return -1;
    }
    auto result = call();
    if (result != -1) {
      VolumeBack();
      return result;
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (!WaitOutFault(err, where, fd)) {
      errno = err;
      return result;
    }
  }
}

}  // namespace

bool IsMachineFault(int err) { return VolumeGone(err) || err == EIO || err == EBADFD; }

int MachineFaultCode(int err) {
  if (VolumeGone(err) || err == EBADFD) return kDosDriveNotReady;
  if (err == EIO) return kDosHardwareFailure;
  return 0;
}

bool WaitOutFault(int err, const char* where, int fd) {
  if (!IsMachineFault(err)) return false;
  // EIO or EBADFD (a descriptor opened before the server went away) on a
  // volume that itself says why it does not answer: its reason is the cause.
  int volumeErr = 0;
  const bool network = VolumeGone(err) || OnNetworkVolume(where, fd, &volumeErr);
  if (volumeErr != 0) err = volumeErr;
  const unsigned boundMs = static_cast<unsigned>(Machine().volumeWaitSeconds) * 1000;
  if (network && !gaveUp && boundMs > 0 && (!waiting || waitedMs < boundMs)) {
    if (!waiting) {
      waiting = true;
      waitedMs = 0;
      const std::string notice = "Waiting up to " + std::to_string(boundMs / 1000) +
                                 " seconds for the file server: " + Cause(err) + " (" +
                                 FolderOf(where) + ")";
      ConsoleLineEnd();
      ConsoleReport(notice);
      LogEvent(notice);
    }
    Delay(kStepMs);
    waitedMs += kStepMs;
    return true;
  }
  if (waiting) gaveUp = true;
  waiting = false;
  FaultStands(err, network, where);
  return false;
}

int HostClose(int fd, const char* where) {
  const int injected = FileHostFault(where);
  int r = close(fd);
  if (injected != 0) {
    r = -1;
    errno = injected;
  }
  // Linux frees the descriptor whatever close answers: an interrupted close
  // is done.
  if (r == 0 || errno == EINTR) return 0;
  const int err = errno;
  if (IsMachineFault(err)) {
    int volumeErr = 0;
    const bool network = VolumeGone(err) || OnNetworkVolume(where, -1, &volumeErr);
    FaultStands(volumeErr != 0 ? volumeErr : err, network, where);
  }
  errno = err;
  return -1;
}

void BeginFileService() { faultErrno = 0; }

void ForgetVolumeWaits() {
  waiting = gaveUp = false;
  waitedMs = 0;
  faultErrno = lastFaultErrno = 0;
  lastFaultWhere.clear();
}

int SettleFileService(int result) {
  if (result == kDosOk || faultErrno == 0) return result;
  return MachineFaultCode(faultErrno);
}

int PendingMachineFault() { return faultErrno == 0 ? 0 : MachineFaultCode(faultErrno); }

std::string DosFaultText() {
  if (lastFaultErrno == 0) return {};
  const char* meaning =
      MachineFaultCode(faultErrno ? faultErrno : lastFaultErrno) == kDosHardwareFailure
          ? "Hardware failure: "
          : "Drive not ready: ";
  return meaning + Cause(lastFaultErrno) +
         (lastFaultWhere.empty() ? "" : " (" + lastFaultWhere + ")");
}

int HostOpen(const char* path, int flags, mode_t mode) {
  return Retried(path, -1, [&] { return open(path, flags, mode); });
}
int HostStat(const char* path, struct stat* st) {
  return Retried(path, -1, [&] { return stat(path, st); });
}
int HostLstat(const char* path, struct stat* st) {
  return Retried(path, -1, [&] { return lstat(path, st); });
}
int HostFstat(int fd, struct stat* st, const char* where) {
  return Retried(where, fd, [&] { return fstat(fd, st); });
}
ssize_t HostRead(int fd, void* buf, std::size_t n, const char* where) {
  return Retried(where, fd, [&] { return read(fd, buf, n); });
}
ssize_t HostPread(int fd, void* buf, std::size_t n, off_t at, const char* where) {
  return Retried(where, fd, [&] { return pread(fd, buf, n, at); });
}
ssize_t HostWrite(int fd, const void* buf, std::size_t n, const char* where) {
  return Retried(where, fd, [&] { return write(fd, buf, n); });
}
int HostFtruncate(int fd, off_t size, const char* where) {
  return Retried(where, fd, [&] { return ftruncate(fd, size); });
}
int HostLock(int fd, short type, const char* where) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return Retried(where, fd, [&] { return fcntl(fd, type == F_UNLCK ? F_SETLK : F_SETLKW, &lock); });
}
int HostFdatasync(int fd, const char* where) {
  return Retried(where, fd, [&] { return fdatasync(fd); });
}
int HostRename(const char* from, const char* to) {
  return Retried(to, -1, [&] { return rename(from, to); });
}
int HostMkostemp(char* pattern, int flags) {
  // A failed try leaves the pattern's X's replaced: each try starts afresh.
  const std::string fresh = pattern;
  return Retried(pattern, -1, [&] {
    std::memcpy(pattern, fresh.c_str(), fresh.size());
    return mkostemp(pattern, flags);
  });
}
ssize_t HostGetdents(int fd, void* buf, std::size_t n, const char* where) {
  return Retried(where, fd, [&] { return getdents64(fd, buf, n); });
}
