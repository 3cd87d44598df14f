// DOS file services on host files: text read with the DOS line rules, files
// replaced atomically, lines appended whole under a lock, binary records
// read, and the directory search.
#include "platform/dos/DosFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/DosPath.h"
#include "platform/dos/FileFaults.h"
#include "platform/dos/HostCalls.h"
#include "platform/dos/HostDir.h"

namespace {

constexpr char kCtrlZ = 26;
constexpr off_t kCtrlZWindow = 128;  // how much of the file's end is read a step for its end marks

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

int OpenError(int err, bool forWrite) {
  if (int fault = MachineFaultCode(err)) return fault;
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kDosAccessDenied;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    default: return forWrite ? kDosWriteFault : kDosReadFault;
  }
}

// A read or a write that failed: the machine's fault when it is one, else
// the disk read or write error.
int IoError(int err, bool forWrite) {
  if (int fault = MachineFaultCode(err)) return fault;
  return forWrite ? kDosWriteFault : kDosReadFault;
}

// Closes a descriptor whose bytes the file's volume has taken (a whole
// write, a sync): a close that then fails because a network volume stopped
// answering loses nothing of them, and counts as done.
bool Closed(int fd) { return close(fd) == 0 || IsMachineFault(errno); }

// DOS's read-only attribute: nobody may write the file (or we may not).
bool IsReadOnly(const std::string& hostPath, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(hostPath.c_str(), W_OK) != 0;
}

// Writes all of bytes, through the fault-injection point; a failure or a
// write cut short by the fault is a write fault.
int WriteAll(int fd, const char* hostPath, const char* bytes, std::size_t n) {
  std::size_t allowed = n;
  int fault = FileWriteFault(hostPath, n, &allowed);
  std::size_t limit = fault ? std::min(allowed, n) : n;
  std::size_t done = 0;
  while (done < limit) {
    ssize_t wrote = HostWrite(fd, bytes + done, limit - done, hostPath);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return IoError(errno, true);
    }
    done += static_cast<std::size_t>(wrote);
  }
  return fault;
}

bool SetPath(char* out, std::size_t size, const std::string& path) {
  if (path.size() + 1 > size) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// One field of a DOS name (the base name or the extension) against the same
// field of a search pattern: "?" takes any character or the blank padding
// behind the field, "*" takes the rest of the field.
bool FieldMatches(std::string_view pattern, std::string_view field) {
  std::size_t length = std::max(pattern.size(), field.size());
  for (std::size_t i = 0; i < length; ++i) {
    char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;
    char f = i < field.size() ? field[i] : ' ';
    if (p != '?' && std::tolower(static_cast<unsigned char>(p)) !=
                        std::tolower(static_cast<unsigned char>(f))) {
      return false;
    }
  }
  return true;
}

// A DOS search pattern against a name on disk, ignoring case. As in DOS,
// "*.*" takes every name and "*" only names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t patternDot = pattern.find('.');
  std::string_view patternBase = pattern.substr(0, patternDot);
  std::string_view patternExt =
      patternDot == std::string_view::npos ? "" : pattern.substr(patternDot + 1);
  std::size_t nameDot = name.rfind('.');
  std::string_view nameBase = name.substr(0, nameDot);
  std::string_view nameExt = nameDot == std::string_view::npos ? "" : name.substr(nameDot + 1);
  return FieldMatches(patternBase, nameBase) && FieldMatches(patternExt, nameExt);
}

// The first CR, LF or Ctrl-Z in buf[from, to), or to. Thirty-two bytes are
// looked at a step where the processor can: one test finds whether any byte
// there is a control code of 26 or less (the three stops are), and only then
// are the stops told from tabs and the like, so lines are found at about the
// speed the file comes off the disk cache.
std::size_t FindLineStop(const char* buf, std::size_t from, std::size_t to) {
  std::size_t i = from;
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), eof = _mm_set1_epi8(kCtrlZ);
  auto stops = [&](__m128i bytes) {
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, eof)));
  };
  auto controls = [&](__m128i bytes) { return _mm_cmpeq_epi8(_mm_min_epu8(bytes, eof), bytes); };
  for (; i + 32 <= to; i += 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(controls(low), controls(high))) == 0) continue;
    if (int mask = stops(low)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    if (int mask = stops(high)) return i + 16 + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  for (; i + 16 <= to; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    if (int mask = stops(bytes)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < to; ++i) {
    if (buf[i] == '\r' || buf[i] == '\n' || buf[i] == kCtrlZ) return i;
  }
  return to;
}

uint32_t PackedFileTime(time_t when) {
  struct tm local;
  if (localtime_r(&when, &local) == nullptr) return 0;
  int year = std::clamp(local.tm_year + 1900 - 1980, 0, 127);
  uint32_t date = static_cast<uint32_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return date << 16 | time;
}

uint32_t Size32(off_t size) {
  return size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(size);
}

// Every file the door reads, appends to or replaces must be a regular
// file: a FIFO would hang it, a device such as /dev/zero would never end,
// and a directory is no file. The opens do not wait (O_NONBLOCK: a FIFO
// with no writer must not hold the door) and what they opened is looked at
// before any byte is read; anything else is access denied.
constexpr int kNoWaitOpen = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens an existing regular file for reading.
// The name is opened as written first; only when that finds nothing is the
// directory searched for another spelling of it.
int OpenExistingFile(std::string_view path, int* fd, std::string* hostPath) {
  std::string host;
  int openErrno = 0;
  {
    std::string dir, name;
    if (int error = ResolveDosParent(path, &dir, &name)) return error;
    if (name == "." || name == "..") return kDosAccessDenied;  // a directory, not a file
    host = HostJoin(dir, name);
    *fd = HostOpen(host.c_str(), O_RDONLY | kNoWaitOpen);
    if (*fd < 0 && errno == ENOENT) {
      const std::string onDisk = FindHostEntry(dir, name);
      if (onDisk.empty()) {
        // A name that could not be looked for is not missing.
        if (int fault = PendingMachineFault()) return fault;
        return SettleFileService(kDosFileNotFound);
      }
      host = HostJoin(dir, onDisk);
      *fd = HostOpen(host.c_str(), O_RDONLY | kNoWaitOpen);
    }
    openErrno = errno;
  }
  if (*fd < 0) return OpenError(openErrno, false);
  struct stat st;
  if (HostFstat(*fd, &st, host.c_str()) != 0 || !S_ISREG(st.st_mode)) {
    close(*fd);
    *fd = -1;
    return SettleFileService(kDosAccessDenied);
  }
  if (hostPath) *hostPath = std::move(host);
  return kDosOk;
}

// The size of the file without the end-of-file marks at its very end: a
// Ctrl-Z with any other byte after it is the BBS's data and stays.
int SizeBeforeEndMarks(int fd, const char* hostPath, off_t size, off_t* kept) {
  char tail[kCtrlZWindow];
  while (size > 0) {
    off_t from = std::max<off_t>(0, size - kCtrlZWindow);
    ssize_t got = HostPread(fd, tail, static_cast<std::size_t>(size - from), from, hostPath);
    if (got < 0) return IoError(errno, false);
    if (got != size - from) return kDosReadFault;
    off_t marks = 0;
    while (marks < got && tail[got - 1 - marks] == kCtrlZ) ++marks;
    size -= marks;
    if (marks < got) break;
  }
  *kept = size;
  return kDosOk;
}

}  // namespace

// Appending

namespace {

// Whether the file holds exactly bytes at offset at: the append of a write
// whose answer was lost with the file server (it may have landed or not).
bool AlreadyThere(int fd, const char* hostPath, off_t at, std::string_view bytes) {
  char block[4096];
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t want = std::min(sizeof block, bytes.size() - done);
    ssize_t got = HostPread(fd, block, want, at + static_cast<off_t>(done), hostPath);
    if (got <= 0 || std::memcmp(block, bytes.data() + done, static_cast<std::size_t>(got)) != 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

int DosAppend(std::string_view path, std::string_view bytes) {
  BeginFileService();
  std::string dir, name;
  if (int error = ResolveDosParent(path, &dir, &name)) return error;
  if (name == "." || name == "..") return kDosAccessDenied;  // a directory, not a file
  // The name as written is looked up by the open itself; only a file not
  // there so is searched for ignoring case, or created. A file that is not
  // there yet is created by the open, so two doors creating it at once open
  // the same file and both lines land.
  std::string host = HostJoin(dir, name);
  int fd = HostOpen(host.c_str(), O_RDWR | O_APPEND | kNoWaitOpen);
  if (fd < 0 && errno == ENOENT) {
    std::string onDisk = FindHostEntry(dir, name);
    if (!onDisk.empty()) host = HostJoin(dir, onDisk);
    fd = HostOpen(host.c_str(), O_RDWR | O_APPEND | O_CREAT | kNoWaitOpen, 0666);
    // Creating fails so only when the directory itself is gone.
    if (fd < 0 && errno == ENOENT) return SettleFileService(kDosPathNotFound);
  }
  if (fd < 0) return SettleFileService(OpenError(errno, true));
  struct stat st;
  if (HostFstat(fd, &st, host.c_str()) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return SettleFileService(kDosAccessDenied);
  }

  // Where a write whose answer the file server never gave would have put
  // the bytes; -1 before the first write.
  off_t lostAt = -1;
  int result = kDosOk;
  for (;;) {
    // The lock covers the whole write: nodes on other machines share the
    // file over a network drive, where an append-mode write alone is not
    // atomic.
    if (HostLock(fd, F_WRLCK, host.c_str()) != 0) {
      const int err = errno;
      close(fd);
      return SettleFileService(MachineFaultCode(err) ? MachineFaultCode(err) : kDosAccessDenied);
    }
    // The open for writing has shown that we may write the file; only the
    // read-only attribute (no write bit for anyone) is left to look at, and
    // the one status taken under the lock shows it with the size.
    if (HostFstat(fd, &st, host.c_str()) != 0 ||
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      close(fd);
      return SettleFileService(kDosAccessDenied);
    }
    if (bytes.empty()) return close(fd) == 0 ? kDosOk : kDosWriteFault;
    if (lostAt >= 0 && st.st_size >= lostAt + static_cast<off_t>(bytes.size()) &&
        AlreadyThere(fd, host.c_str(), lostAt, bytes)) {
      break;  // the lost write had landed: the block is in the file once
    }
    off_t size = st.st_size;
    // New lines never sit behind an end-of-file mark: the marks are written over.
    result = SizeBeforeEndMarks(fd, host.c_str(), st.st_size, &size);
    if (result == kDosOk && size != st.st_size && HostFtruncate(fd, size, host.c_str()) != 0) {
      result = IoError(errno, true);
    }
    if (result != kDosOk) break;
    // One write(2) for the whole block; anything short of it is taken back,
    // so no torn line is left for the next writer to append behind.
    std::size_t allowed = bytes.size();
    int fault = FileWriteFault(host.c_str(), bytes.size(), &allowed);
    std::size_t limit = fault ? std::min(allowed, bytes.size()) : bytes.size();
    ssize_t wrote;
    int writeErrno = 0;
    for (;;) {
      if ((writeErrno = FileHostFault(host.c_str())) != 0) {
        wrote = -1;
      } else {
        wrote = write(fd, bytes.data(), limit);
        writeErrno = wrote < 0 ? errno : 0;
      }
      if (wrote >= 0 || writeErrno != EINTR) break;
    }
    if (wrote < 0 && WaitOutFault(writeErrno, host.c_str(), fd)) {
      // The file server went away under the write: once it answers again
      // the lock is taken anew (a restarted server holds none), and the
      // block is written unless it landed before the answer was lost.
      lostAt = size;
      continue;
    }
    if (fault == kDosOk && wrote != static_cast<ssize_t>(bytes.size())) {
      fault = wrote < 0 ? IoError(writeErrno, true) : kDosWriteFault;
    }
    if (fault != kDosOk) {
      result = fault;
      if (wrote > 0 && HostFtruncate(fd, size, host.c_str()) != 0) result = IoError(errno, true);
    }
    break;
  }
  // A server that went away holds no lock any more: nothing to wait for.
  struct flock unlock = {};
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  fcntl(fd, F_SETLK, &unlock);
  if (!Closed(fd) && result == kDosOk) result = kDosWriteFault;
  return SettleFileService(result);
}

// DosTextReader

DosTextReader::~DosTextReader() { Close(); }

int DosTextReader::Open(std::string_view path) {
  Close();
  BeginFileService();
  if (int error = OpenExistingFile(path, &fd_, &hostPath_)) return error;
  ended_ = endMark_ = false;
  error_ = kDosOk;
  bufferStart_ = 0;
  return kDosOk;
}

int DosTextReader::Seek(uint64_t offset) {
  if (fd_ < 0) return kDosFileNotOpen;
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return kDosReadFault;
  bufferStart_ = offset;
  pos_ = end_ = 0;
  nextStop_ = SIZE_MAX;
  ended_ = endMark_ = false;
  error_ = kDosOk;
  return kDosOk;
}

std::string_view DosTextReader::LastLineEnd() const {
  constexpr std::string_view kEnds[] = {"", "\r\n", "\r", "\n"};
  return kEnds[lastLineEnd_];
}

bool DosTextReader::Refill() {
  if (fd_ < 0) {
    error_ = kDosFileNotOpen;
    ended_ = true;
    return false;
  }
  bufferStart_ += end_;
  pos_ = end_ = 0;
  // The copy is in memory: no volume's fault or wait is for it.
  ssize_t got =
      kept_ ? read(fd_, buf_, sizeof buf_) : HostRead(fd_, buf_, sizeof buf_, hostPath_.c_str());
  if (got <= 0) {
    if (got < 0) error_ = IoError(errno, false);
    ended_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  nextStop_ = SIZE_MAX;
  return true;
}

inline int DosTextReader::Peek() {
  if (ended_ || (pos_ == end_ && !Refill())) return -1;
  if (buf_[pos_] == kCtrlZ) {
    ended_ = endMark_ = true;
    return -1;
  }
  return static_cast<unsigned char>(buf_[pos_]);
}

std::size_t DosTextReader::PlainRun(std::size_t limit) {
  // Each byte is scanned once, however the line is taken apart.
  if (nextStop_ < pos_ || nextStop_ > end_) nextStop_ = FindLineStop(buf_, pos_, end_);
  return std::min(nextStop_ - pos_, limit);
}

int DosTextReader::SkipRest() {
  while (Peek() >= 0) {
    const void* mark = std::memchr(buf_ + pos_, kCtrlZ, end_ - pos_);
    if (mark) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buf_);
      ended_ = endMark_ = true;
      break;
    }
    pos_ = end_;
  }
  return error_;
}

int DosTextReader::ReadChars(char* out, std::size_t n, std::size_t* length) {
  std::size_t taken = 0;
  while (taken < n) {
    int c = Peek();
    if (c < 0 || c == '\r' || c == '\n') break;
    std::size_t run = PlainRun(n - taken);
    std::memcpy(out + taken, buf_ + pos_, run);
    pos_ += run;
    taken += run;
  }
  *length = taken;
  return error_;
}

int DosTextReader::ReadLine(char* out, std::size_t max, std::size_t* length) {
  std::size_t taken = 0;
  lastLineEnd_ = 0;
  for (int c; (c = Peek()) >= 0;) {
    if (c == '\n') {
      ++pos_;
      lastLineEnd_ = 3;
      break;
    }
    if (c == '\r') {
      ++pos_;
      lastLineEnd_ = 2;
      if (Peek() == '\n') {
        ++pos_;
        lastLineEnd_ = 1;
      }
      break;
    }
    std::size_t run = PlainRun(SIZE_MAX);
    std::size_t keep = std::min(run, max - taken);
    if (keep > 0) std::memcpy(out + taken, buf_ + pos_, keep);
    taken += keep;
    pos_ += run;
  }
  *length = taken;
  return error_;
}

int DosTextReader::SkipLine() {
  // ReadLine without the copying: the listing drops whole areas this way.
  while (Peek() >= 0) {
    pos_ += PlainRun(SIZE_MAX);
    if (pos_ == end_) continue;
    const int c = static_cast<unsigned char>(buf_[pos_]);
    if (c == kCtrlZ) {
      ended_ = endMark_ = true;
      break;
    }
    ++pos_;
    if (c == '\r' && Peek() == '\n') ++pos_;
    break;
  }
  return error_;
}

int DosTextReader::ReadRaw(char* out, std::size_t n, std::size_t* length) {
  std::size_t taken = 0;
  while (taken < n && Peek() >= 0) {
    const std::size_t room = std::min(end_ - pos_, n - taken);
    const void* mark = std::memchr(buf_ + pos_, kCtrlZ, room);
    const std::size_t run =
        mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - (buf_ + pos_)) : room;
    std::memcpy(out + taken, buf_ + pos_, run);
    pos_ += run;
    taken += run;
  }
  *length = taken;
  return error_;
}

int DosTextReader::ReadRawLine(char* out, std::size_t n, std::size_t* length, bool* done) {
  std::size_t taken = 0;
  *done = false;
  while (taken < n) {
    const int c = Peek();
    if (c < 0) {
      *done = true;
      break;
    }
    if (c == '\n' || c == '\r') {
      // CR LF is taken whole: a CR without room for the LF waits for the next call.
      if (c == '\r' && taken + 2 > n && taken > 0) break;
      out[taken++] = static_cast<char>(c);
      ++pos_;
      if (c == '\r' && taken < n && Peek() == '\n') {
        out[taken++] = '\n';
        ++pos_;
      }
      *done = true;
      break;
    }
    const std::size_t run = PlainRun(n - taken);
    std::memcpy(out + taken, buf_ + pos_, run);
    pos_ += run;
    taken += run;
  }
  *length = taken;
  return error_;
}

int DosTextReader::ReadInteger(int32_t* value) {
  *value = 0;
  int c;
  while ((c = Peek()) >= 0 && c <= ' ') ++pos_;
  if (error_) return error_;
  if (c < 0) return kDosOk;
  bool negative = c == '-';
  if (c == '-' || c == '+') ++pos_;
  int64_t number = 0;
  bool digits = false, valid = true;
  // The whole word is taken, so a bad number leaves nothing half-read.
  while ((c = Peek()) > ' ') {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (number <= INT32_MAX) number = number * 10 + (c - '0');
    } else {
      valid = false;
    }
    ++pos_;
  }
  if (error_) return error_;
  if (negative) number = -number;
  if (!valid || !digits || number > INT32_MAX || number < INT32_MIN)
    return kDosInvalidNumericFormat;
  *value = static_cast<int32_t>(number);
  return kDosOk;
}

bool DosTextReader::Eof() { return Peek() < 0; }

namespace {

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Writes all of n bytes to a file in memory; false when it has no room.
bool WriteAll(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t wrote = write(fd, bytes, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

int DosTextReader::Keep(uint64_t limit, bool* kept) {
  *kept = false;
  if (fd_ < 0) return kDosFileNotOpen;
  if (kept_) {
    *kept = true;
    return Seek(0);
  }
  struct stat st = {};
  if (HostFstat(fd_, &st, hostPath_.c_str()) != 0) return IoError(errno, false);
  keptSize_ = st.st_size;
  keptTime_ = ModifiedNs(st);
  watched_ = true;
  if (static_cast<uint64_t>(st.st_size) > limit) return Seek(0);
  const int copy = memfd_create("corvane-kept-file", MFD_CLOEXEC);
  if (copy < 0) return Seek(0);
  uint64_t copied = 0;
  for (;;) {
    const ssize_t got =
        HostPread(fd_, buf_, sizeof buf_, static_cast<off_t>(copied), hostPath_.c_str());
    if (got < 0) {
      const int err = errno;
      close(copy);
      return IoError(err, false);
    }
    if (got == 0) break;
    copied += static_cast<uint64_t>(got);
    // A file that grew past the limit while it was copied is read from itself.
    if (copied > limit || !WriteAll(copy, buf_, static_cast<std::size_t>(got))) {
      close(copy);
      return Seek(0);
    }
  }
  close(fd_);
  fd_ = copy;
  kept_ = true;
  watched_ = false;
  *kept = true;
  return Seek(0);
}

bool DosTextReader::Changed() {
  if (!watched_ || fd_ < 0) return false;
  struct stat st = {};
  // A file that cannot be looked at now is told by the read that follows.
  if (HostFstat(fd_, &st, hostPath_.c_str()) != 0) return false;
  return st.st_size != keptSize_ || ModifiedNs(st) != keptTime_;
}

int DosTextReader::Close() {
  // A read that failed ended the data early (Eof was true): the close tells
  // it, so that a loop up to Eof never takes a cut file for a whole one.
  const int failedRead = Failure();
  const bool kept = kept_;
  kept_ = watched_ = false;
  // Reading on after a close (or a failed open) fails as DOS fails it.
  ended_ = true;
  error_ = kDosFileNotOpen;
  pos_ = end_ = 0;
  if (fd_ < 0) return kDosOk;
  int result = kDosOk;
  if (kept) {
    close(fd_);
  } else if (HostClose(fd_, hostPath_.c_str()) != 0) {
    result = IoError(errno, false);
  }
  fd_ = -1;
  return failedRead != kDosOk ? failedRead : result;
}

// DosTextWriter

namespace {
DosTextWriter* trackedWriters = nullptr;
}  // namespace

DosTextWriter::~DosTextWriter() { Abandon(); }

void DosTextWriter::Track(bool on) {
  if (on == tracked_) return;
  tracked_ = on;
  if (on) {
    nextTracked_ = trackedWriters;
    trackedWriters = this;
    return;
  }
  for (DosTextWriter** at = &trackedWriters; *at; at = &(*at)->nextTracked_) {
    if (*at == this) {
      *at = nextTracked_;
      break;
    }
  }
  nextTracked_ = nullptr;
}

void DosDropReplacements() {
  while (DosTextWriter* writer = trackedWriters) {
    trackedWriters = writer->nextTracked_;
    if (writer->fd_ >= 0) close(writer->fd_);
    writer->fd_ = -1;
    unlink(writer->tempPath_);
    writer->tracked_ = false;
    writer->nextTracked_ = nullptr;
  }
}

void DosRemoveLeftReplacements(std::string_view dir,
                               std::initializer_list<std::string_view> names) {
  std::string host, pattern;
  if (ResolveDosParent(std::string(dir) + "\\*", &host, &pattern) != kDosOk) return;
  HostDirReader d(host.c_str());
  if (!d.IsOpen()) return;
  std::vector<std::string> left;
  while (const char* entry = d.Next()) {
    std::string_view name(entry);
    // "." NAME "." and six letters or digits, as mkostemp makes them.
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') continue;
    std::string_view suffix = name.substr(name.size() - 6);
    if (!std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      continue;
    }
    std::string_view base = name.substr(1, name.size() - 8);
    for (std::string_view wanted : names) {
      if (base.size() == wanted.size() &&
          std::equal(base.begin(), base.end(), wanted.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        left.emplace_back(name);
      }
    }
  }
  for (const std::string& name : left) {
    struct stat st;
    std::string path = HostJoin(host, name);
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
}

void DosTextWriter::DiscardReplacement() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(tempPath_);
  fd_ = -1;
  Track(false);
}

void DosTextWriter::Abandon() {
  DiscardReplacement();
  if (oldFd_ >= 0) close(oldFd_);
  oldFd_ = -1;
  open_ = false;
}

int DosTextWriter::Create(std::string_view path) {
  Abandon();
  BeginFileService();
  std::string host;
  bool exists = false;
  if (int error = ResolveDosPath(path, &host, &exists)) return error;
  struct stat old;
  hadOld_ = false;
  if (exists) {
    // A linked file is replaced where it lies, so the link stays a link;
    // what a name that is no link names is what lstat saw.
    hadOld_ = HostLstat(host.c_str(), &old) == 0;
    if (hadOld_ && S_ISLNK(old.st_mode)) {
      char real[PATH_MAX];
      if (realpath(host.c_str(), real)) host = real;
      hadOld_ = HostStat(host.c_str(), &old) == 0;
    }
    if (int fault = PendingMachineFault()) return fault;
    if (hadOld_ && (!S_ISREG(old.st_mode) || IsReadOnly(host, old))) return kDosAccessDenied;
  }
  if (hadOld_) {
    oldMode_ = old.st_mode & 07777;
    oldUid_ = old.st_uid;
    oldGid_ = old.st_gid;
  }
  // The temporary file's name, ".NAME.XXXXXX" beside NAME, is made in place:
  // no further copy of a long host path is kept meanwhile.
  const std::size_t slash = host.rfind('/') + 1;
  constexpr std::string_view kTempEnd = ".XXXXXX";
  if (!SetPath(finalPath_, sizeof finalPath_, host) ||
      host.size() + 1 + kTempEnd.size() + 1 > sizeof tempPath_) {
    return kDosPathNotFound;
  }
  char* temp = tempPath_;
  temp = std::copy_n(host.data(), slash, temp);
  *temp++ = '.';
  temp = std::copy(host.begin() + static_cast<std::ptrdiff_t>(slash), host.end(), temp);
  temp = std::copy(kTempEnd.begin(), kTempEnd.end(), temp);
  *temp = '\0';
  std::string().swap(host);
  used_ = 0;
  matched_ = 0;
  error_ = kDosOk;
  // Over a file we can read, the replacement is only begun at the first
  // byte that differs from it: what the old file already holds is not
  // written again.
  if (hadOld_) oldFd_ = HostOpen(finalPath_, O_RDONLY | kNoWaitOpen);
  if (int fault = PendingMachineFault()) {
    Abandon();
    return fault;
  }
  if (oldFd_ < 0) {
    if (int error = BeginReplacement()) return SettleFileService(error);
  }
  open_ = true;
  return kDosOk;
}

// The file beside the old one that Close renames over it, with the old
// file's owner and mode, and the bytes found the same in the old file so far.
int DosTextWriter::BeginReplacement() {
  fd_ = HostMkostemp(tempPath_, O_CLOEXEC);
  if (fd_ < 0) return OpenError(errno, true);
  Track(true);
  mode_t mode;
  if (hadOld_) {
    mode = static_cast<mode_t>(oldMode_);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The owner and group too where we may set them (a BBS directory shared by
  // a group); where we may not, the file becomes ours, as a copy would. The
  // mode is set after, as a change of owner may clear its set-id bits.
  if (hadOld_ && fchown(fd_, static_cast<uid_t>(oldUid_), static_cast<gid_t>(oldGid_)) != 0) {
    int groupOnly = fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(oldGid_));
    (void)groupOnly;
  }
  if (fchmod(fd_, mode) != 0) {
    DiscardReplacement();
    return kDosAccessDenied;
  }
  int result = kDosOk;
  if (oldFd_ >= 0) {
    char block[sizeof buf_];
    for (uint64_t at = 0; at < matched_ && result == kDosOk;) {
      std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(sizeof block, matched_ - at));
      ssize_t got = HostPread(oldFd_, block, want, static_cast<off_t>(at), finalPath_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        result = got < 0 ? IoError(errno, false) : kDosReadFault;
        break;
      }
      result = WriteAll(fd_, finalPath_, block, static_cast<std::size_t>(got));
      at += static_cast<uint64_t>(got);
    }
    close(oldFd_);
    oldFd_ = -1;
  }
  return result;
}

// Whether the old file's next n bytes are these; a read that fails counts
// as a difference, and the file is then written whole.
bool DosTextWriter::OldFileGoesOn(const char* bytes, std::size_t n) {
  char block[sizeof buf_];
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = HostRead(oldFd_, block + got, n - got, finalPath_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return std::memcmp(block, bytes, n) == 0;
}

// At the close: the old file ends where the new bytes end, and is still the
// file the name stands for (nobody replaced or removed it meanwhile).
bool DosTextWriter::OldFileEndsHere() {
  char extra;
  ssize_t r;
  do r = HostRead(oldFd_, &extra, 1, finalPath_);
  while (r < 0 && errno == EINTR);
  struct stat opened, named;
  return r == 0 && HostFstat(oldFd_, &opened, finalPath_) == 0 &&
         HostStat(finalPath_, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

int DosTextWriter::Flush() {
  if (error_ == kDosOk && used_ > 0) {
    if (oldFd_ >= 0 && OldFileGoesOn(buf_, used_)) {
      matched_ += used_;
    } else {
      if (oldFd_ >= 0) error_ = BeginReplacement();
      if (error_ == kDosOk) error_ = WriteAll(fd_, finalPath_, buf_, used_);
    }
  }
  used_ = 0;
  return error_;
}

int DosTextWriter::Write(std::string_view bytes) {
  if (!open_) return kDosFileNotOpen;
  while (!bytes.empty() && error_ == kDosOk) {
    if (used_ == sizeof buf_) Flush();
    std::size_t take = std::min(bytes.size(), sizeof buf_ - used_);
    std::memcpy(buf_ + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
  }
  return error_;
}

int DosTextWriter::WriteLine(std::string_view line) {
  if (int error = Write(line)) return error;
  return Write("\r\n");
}

namespace {
// The file a deferred Close replaced, until DosSyncDeferred flushes it.
char deferredSync[4096] = {};
}  // namespace

int DosSyncDeferred() {
  if (deferredSync[0] == '\0') return kDosOk;
  int result = kDosOk;
  const int fd = open(deferredSync, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result = OpenError(errno, false);
  } else {
    if (HostFdatasync(fd, deferredSync) != 0) result = IoError(errno, true);
    close(fd);
  }
  deferredSync[0] = '\0';
  return result;
}

int DosTextWriter::Close(Durability durability) {
  if (!open_) return kDosFileNotOpen;
  int result = Flush();
  if (result == kDosOk && oldFd_ >= 0) {
    // Byte for byte what the file holds: writing it again would change
    // nothing but cost a flush to the disk.
    if (OldFileEndsHere()) {
      Abandon();
      return kDosOk;
    }
    result = BeginReplacement();
  }
  open_ = false;
  if (fd_ < 0) return result;
  // On the disk before the rename, so that a crash leaves the old file or
  // the whole new one; or, deferred, before the next program starts.
  const bool now = durability == Durability::kBeforeRename;
  if (result == kDosOk && now && HostFdatasync(fd_, finalPath_) != 0) result = IoError(errno, true);
  if (result == kDosOk ? !Closed(fd_) : close(fd_) != 0) result = kDosWriteFault;
  fd_ = -1;
  if (result == kDosOk && HostRename(tempPath_, finalPath_) != 0) result = OpenError(errno, true);
  if (result != kDosOk) unlink(tempPath_);
  if (result == kDosOk && !now) {
    // One file waits at a time: an earlier one is flushed first.
    if (deferredSync[0] != '\0' && std::strcmp(deferredSync, finalPath_) != 0)
      result = DosSyncDeferred();
    std::memcpy(deferredSync, finalPath_, sizeof deferredSync);
  }
  Track(false);
  return result;
}

// DosFileReader

DosFileReader::~DosFileReader() { Close(); }

int DosFileReader::Open(std::string_view path) {
  Close();
  BeginFileService();
  if (int error = OpenExistingFile(path, &fd_, &hostPath_)) return error;
  return kDosOk;
}

int DosFileReader::Size(uint32_t* size) {
  struct stat st;
  if (fd_ < 0) return kDosFileNotOpen;
  if (HostFstat(fd_, &st, hostPath_.c_str()) != 0) return IoError(errno, false);
  *size = Size32(st.st_size);
  return kDosOk;
}

int DosFileReader::Read(void* out, std::size_t n, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return kDosFileNotOpen;
  while (*got < n) {
    ssize_t r = HostRead(fd_, static_cast<char*>(out) + *got, n - *got, hostPath_.c_str());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return IoError(errno, false);
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return kDosOk;
}

int DosFileReader::Close() {
  if (fd_ < 0) return kDosOk;
  int result = HostClose(fd_, hostPath_.c_str()) == 0 ? kDosOk : IoError(errno, false);
  fd_ = -1;
  return result;
}

// Directory search

int DosFindFirst(std::string_view path, DosFindResult* result) {
  BeginFileService();
  std::string dir, pattern;
  if (int error = ResolveDosParent(path, &dir, &pattern)) return error;
  std::string match;
  struct stat st;
  const bool wildcards = pattern.find_first_of("*?") != std::string::npos;
  if (!wildcards) {
    // A name as it is on disk is looked at once, its status kept for below.
    if (HostStat(HostJoin(dir, pattern).c_str(), &st) == 0) {
      match = pattern;
    } else {
      match = FindHostEntry(dir, pattern);
      if (!match.empty() && HostStat(HostJoin(dir, match).c_str(), &st) != 0) {
        return SettleFileService(kDosNoMoreFiles);
      }
    }
  } else {
    // The first match in name order, so the answer does not depend on the
    // order the host keeps its entries in. Names starting with a dot (the
    // host's hidden files, a replacement being written) are no DOS names.
    HostDirReader d(dir.c_str());
    if (!d.IsOpen()) return SettleFileService(kDosPathNotFound);
    while (const char* entry = d.Next()) {
      if (entry[0] == '.') continue;
      if (WildcardMatch(pattern, entry) && (match.empty() || match > entry)) match = entry;
    }
    // A directory that could not be read to its end gives no first match.
    if (int fault = PendingMachineFault()) return fault;
  }
  if (match.empty()) return SettleFileService(kDosNoMoreFiles);
  std::string host = HostJoin(dir, match);
  if (wildcards && HostStat(host.c_str(), &st) != 0) {
    return SettleFileService(kDosNoMoreFiles);  // a dangling link
  }
  *result = DosFindResult();
  std::snprintf(result->name, sizeof result->name, "%s", match.c_str());
  result->size = S_ISDIR(st.st_mode) ? 0 : Size32(st.st_size);
  result->packedTime = PackedFileTime(st.st_mtime);
  result->attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (IsReadOnly(host, st)) result->attributes |= kAttrReadOnly;
  return kDosOk;
}

int DosFindFiles(std::string_view path, std::size_t max, std::vector<DosFindResult>* results) {
  results->clear();
  BeginFileService();
  std::string dir, pattern;
  if (int error = ResolveDosParent(path, &dir, &pattern)) return error;
  HostDirReader d(dir.c_str());
  if (!d.IsOpen()) return SettleFileService(kDosPathNotFound);
  // The first max names in name order, so the answer does not depend on
  // the order the host keeps its entries in.
  std::vector<std::string> names;
  while (const char* entry = d.Next()) {
    if (entry[0] == '.' || std::strlen(entry) >= sizeof(DosFindResult::name)) continue;
    if (!WildcardMatch(pattern, entry)) continue;
    auto at = std::lower_bound(names.begin(), names.end(), std::string_view(entry));
    if (names.size() >= max && at == names.end()) continue;
    // A dangling link, and a directory, are no files to find.
    struct stat st;
    if (HostStat(HostJoin(dir, entry).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    names.insert(at, entry);
    if (names.size() > max) names.pop_back();
  }
  for (const std::string& name : names) {
    const std::string host = HostJoin(dir, name);
    struct stat st;
    if (HostStat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;  // gone since
    DosFindResult found;
    std::snprintf(found.name, sizeof found.name, "%s", name.c_str());
    found.size = Size32(st.st_size);
    found.packedTime = PackedFileTime(st.st_mtime);
    found.attributes = kAttrArchive;
    if (IsReadOnly(host, st)) found.attributes |= kAttrReadOnly;
    results->push_back(found);
  }
  return results->empty() ? kDosNoMoreFiles : kDosOk;
}
