// DOS file services over the drive table: DOS paths resolved to host paths,
// a current drive and a current directory per drive, text read with the DOS
// line rules, files replaced atomically and lines appended whole.
#include "platform/DosFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/FileFaults.h"
#include "platform/MachineConfig.h"

namespace {

constexpr char kCtrlZ = 26;

// Host paths are built as root + "/" + name, which is why the host's own root is kept as an empty
// string: a stored "/" would give "//SF". An empty cwd means the drive's root directory.
struct Drive {
  bool present = false;
  std::string root;  // host directory, no trailing slash ("" for /)
  std::string cwd;   // current directory below the root, as on disk: "SF/DOORS"
};

Drive drives[26];
// An index into drives, counted from A = 0. DosFilesInit replaces it on success with the drive
// that holds the start directory.
int currentDrive = 2;  // C

// Gives 0 to 25 for a letter of either case and -1 for anything else, so callers must test the
// result before they index drives with it.
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// "/srv/bbs//" becomes "/srv/bbs" and "/" becomes "". The size test keeps the loop from eating the
// last slash, so the root is still recognisable on the return line.
std::string StripSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir == "/" ? std::string() : dir;
}

// Finds name in the host directory dir: as written first, then ignoring
// case. Returns the name as it is on disk, or empty when there is none.
std::string FindEntry(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  struct stat st;
  // An exact hit wins over the scan, so two names that differ only in case can both be reached.
  // lstat does not follow links, so a link whose target is gone still counts as an entry.
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// stat follows links, so a link to a directory can be walked like a directory. An empty path
// stands for the host root, as in Drive.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parts of a DOS path: its drive, whether it starts at the root, and its
// name parts with trailing blanks dropped (DOS ignores them).
struct DosPathParts {
  int drive = -1;
  bool absolute = false;
  std::vector<std::string> names;
};

// "C:\SF\DOORS " gives drive 2, absolute, and the names "SF" and "DOORS". "D:LIST" is not absolute
// and is later resolved from D's own current directory. Names are appended, so parts must come in
// fresh.
int SplitPath(std::string_view path, DosPathParts* parts) {
  parts->drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    parts->drive = DriveIndex(path[0]);
    if (parts->drive < 0 || !drives[parts->drive].present) return kDosInvalidDrive;
    path.remove_prefix(2);
  }
  // The current drive itself can be absent, for example before DosFilesInit has run, so a path
  // without a letter needs this check as well.
  if (!drives[parts->drive].present) return kDosInvalidDrive;
  parts->absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::string name;
  auto flush = [&] {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Empty names are skipped, so doubled or trailing slashes add nothing to the path.
    if (!name.empty()) parts->names.push_back(name);
    name.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      flush();
    } else if (c == '\0') {
      // The host calls take C strings and would cut the path at the NUL, reaching another file
      // than the one named.
      return kDosPathNotFound;
    } else {
      name += c;
    }
  }
  flush();
  return kDosOk;
}

// Walks the directories of a path from its drive's root or current directory.
// The walk keeps the names as they are on disk; ".." stops at the root.
int WalkDirs(const DosPathParts& parts, std::size_t count, std::vector<std::string>* below) {
  const Drive& drive = drives[parts.drive];
  below->clear();
  // A relative path starts from the current directory, split back into names: "SF/DOORS" gives
  // "SF" and "DOORS". An empty cwd is left out because the loop would push one empty name for it.
  if (!parts.absolute && !drive.cwd.empty()) {
    std::size_t start = 0;
    while (start <= drive.cwd.size()) {
      std::size_t slash = drive.cwd.find('/', start);
      if (slash == std::string::npos) slash = drive.cwd.size();
      below->push_back(drive.cwd.substr(start, slash - start));
      start = slash + 1;
    }
  }
  // Callers that name a file pass one less than the number of names, so the last name is not
  // required to be a directory.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = parts.names[i];
    if (name == ".") continue;
    if (name == "..") {
      // ".." drops the last name walked and does not ask the disk. Behind a linked directory it
      // therefore leads back to the directory holding the link, and it cannot climb above the
      // drive's root.
      if (!below->empty()) below->pop_back();
      continue;
    }
    std::string dir = drive.root;
    for (const std::string& part : *below) dir += "/" + part;
    std::string onDisk = FindEntry(dir, name);
    if (onDisk.empty() || !IsDirectory(dir + "/" + onDisk)) return kDosPathNotFound;
    below->push_back(onDisk);
  }
  return kDosOk;
}

std::string JoinHost(const Drive& drive, const std::vector<std::string>& below) {
  std::string path = drive.root;
  for (const std::string& part : below) path += "/" + part;
  return path;
}

// Resolves a DOS path naming a file. *exists tells whether the file is there;
// when it is not, the host path carries the name as written.
int ResolveFile(std::string_view path, std::string* hostPath, bool* exists) {
  DosPathParts parts;
  if (int error = SplitPath(path, &parts)) return error;
  // A path such as "C:\" names a directory and no file.
  if (parts.names.empty()) return kDosPathNotFound;
  std::string name = parts.names.back();
  if (name == "." || name == "..") return kDosAccessDenied;
  std::vector<std::string> below;
  // The directories must exist even when the file does not, so creating a file through this
  // function never creates a directory.
  if (int error = WalkDirs(parts, parts.names.size() - 1, &below)) return error;
  std::string dir = JoinHost(drives[parts.drive], below);
  std::string onDisk = FindEntry(dir, name);
  *exists = !onDisk.empty();
  *hostPath = dir + "/" + (onDisk.empty() ? name : onDisk);
  return kDosOk;
}

// forWrite only chooses the fallback code for errors that have no case of their own.
int OpenError(int err, bool forWrite) {
  switch (err) {
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: return kDosAccessDenied;
    case EMFILE: case ENFILE: return kDosTooManyOpenFiles;
    default: return forWrite ? kDosWriteFault : kDosReadFault;
  }
}

// Writes all of bytes, through the fault-injection point; any failure or a
// short write is a write fault.
int WriteAll(int fd, const char* hostPath, const char* bytes, std::size_t n) {
  std::size_t allowed = n;
  // On an injected fault the first allowed bytes are still written before the fault code is
  // returned, so callers meet a half-finished write and must clean up as after a real one.
  int fault = FileWriteFault(hostPath, n, &allowed);
  std::size_t done = 0;
  std::size_t limit = fault ? allowed : n;
  // A write that takes fewer bytes is continued from where it stopped; a failed call ends the loop
  // unless a signal merely interrupted it.
  while (done < limit) {
    ssize_t wrote = write(fd, bytes + done, limit - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return kDosWriteFault;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return fault ? fault : kDosOk;
}

// Copies the whole path with its NUL or nothing at all, because a path cut to fit would name a
// different file.
bool SetPath(char* out, std::size_t size, const std::string& path) {
  if (path.size() + 1 > size) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// DOS wildcard match of one name, ignoring case: "?" any one character, "*"
// the rest; "*.*" matches names without an extension too.
bool WildcardMatch(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  for (; *pattern; ++pattern) {
    if (*pattern == '*') {
      // The star is tried against every remaining tail of the name, the empty one included. For
      // "A*.TXT" and "AB.TXT" the tail ".TXT" succeeds, so the star stands for "B".
      for (const char* rest = name;; ++rest) {
        if (WildcardMatch(pattern + 1, rest)) return true;
        if (*rest == '\0') return false;
      }
    }
    // The name has run out, and only a remaining ".*" may still match: "README.*" accepts
    // "README".
    if (*name == '\0') return *pattern == '.' && pattern[1] == '*' && pattern[2] == '\0';
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                               std::tolower(static_cast<unsigned char>(*name))) {
      return false;
    }
    ++name;
  }
  return *name == '\0';
}

uint32_t PackedFileTime(time_t when) {
  struct tm local;
  localtime_r(&when, &local);
  // The DOS year field has seven bits counted from 1980, so years outside 1980 to 2107 are
  // clamped; otherwise they would spill out of the field.
  int year = local.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  uint32_t date = static_cast<uint32_t>(year * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  // Seconds are stored in units of two. 13:45:30 gives 26624 + 1440 + 15 = 28079, and 13:45:31
  // gives the same value.
  uint32_t time = static_cast<uint32_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  return date << 16 | time;
}

}  // namespace

bool DosFilesInit(const MachineConfig& config, std::string* error) {
  for (Drive& drive : drives) drive = Drive();
  if (config.drives.empty()) {
    // With no drives configured, C is the whole host file system, since its root stays empty.
    drives[2].present = true;
  }
  for (const DriveSetting& setting : config.drives) {
    int index = DriveIndex(setting.letter);
    if (index < 0) {
      *error = std::string("bad drive letter ") + setting.letter;
      return false;
    }
    std::string root = setting.hostDir;
    char real[PATH_MAX];
    // realpath removes links and relative parts, so the stored root can be compared as text with
    // the start directory from getcwd.
    if (realpath(root.c_str(), real) == nullptr || !IsDirectory(real)) {
      *error = "drive " + std::string(1, setting.letter) + ": " + root + " is not a directory";
      return false;
    }
    // A letter that is configured twice keeps the later directory.
    drives[index].present = true;
    drives[index].root = StripSlashes(real);
  }
  // The door starts in the directory it was started in: the drive whose
  // directory holds it (the longest such root) becomes current.
  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr) {
    *error = "the start directory cannot be read";
    return false;
  }
  std::string startDir = StripSlashes(start);
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const Drive& drive = drives[i];
    if (!drive.present) continue;
    // The slash is part of the comparison so that a drive at "/srv/bbs" does not claim the start
    // directory "/srv/bbs2".
    bool holds = drive.root.empty() || startDir == drive.root ||
                 startDir.compare(0, drive.root.size() + 1, drive.root + "/") == 0;
    // When two drives have equally long roots, C wins; without C among them, the earlier letter
    // stays.
    bool better = best < 0 || drive.root.size() > drives[best].root.size() ||
                  (drive.root.size() == drives[best].root.size() && i == 2);
    if (holds && better) best = i;
  }
  if (best < 0) {
    *error = "the start directory " + startDir + " lies on no drive";
    return false;
  }
  currentDrive = best;
  Drive& drive = drives[best];
  // Root "/srv/bbs" and start directory "/srv/bbs/SF/DOORS" give "SF/DOORS"; the extra one skips
  // the slash between them.
  drive.cwd = startDir.size() > drive.root.size() ? startDir.substr(drive.root.size() + 1) : "";
  return true;
}

// Only the current drive changes. Each drive keeps its own current directory, so switching back
// returns to where it was.
int DosChangeDrive(char letter) {
  int index = DriveIndex(letter);
  if (index < 0 || !drives[index].present) return kDosInvalidDrive;
  currentDrive = index;
  return kDosOk;
}

char DosCurrentDrive() { return static_cast<char>('A' + currentDrive); }

int DosChangeDir(std::string_view path) {
  DosPathParts parts;
  if (int error = SplitPath(path, &parts)) return error;
  std::vector<std::string> below;
  // Nothing is changed until the whole path has been walked, so a failed call leaves both drive
  // and directory as they were.
  if (int error = WalkDirs(parts, parts.names.size(), &below)) return error;
  Drive& drive = drives[parts.drive];
  drive.cwd.clear();
  for (const std::string& part : below) {
    if (!drive.cwd.empty()) drive.cwd += '/';
    drive.cwd += part;
  }
  // The drive named in the path also becomes the current one. "D:" alone switches to D and keeps
  // its directory.
  currentDrive = parts.drive;
  return kDosOk;
}

// Succeeds for a file that does not exist yet, as long as its directories do; the caller is not
// told which case it was.
int DosHostPath(std::string_view path, std::string* hostPath) {
  bool exists = false;
  return ResolveFile(path, hostPath, &exists);
}

int DosAppend(std::string_view path, std::string_view bytes) {
  std::string host;
  bool exists = false;
  if (int error = ResolveFile(path, &host, &exists)) return error;
  // Appending never creates a file; the caller has to create a missing one first.
  if (!exists) return kDosFileNotFound;
  // Reading is needed for the look at the file's tail. In append mode each write goes to the
  // current end, so shortening the file also moves the place where the new bytes land.
  int fd = open(host.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, true);

  // One lock for the whole write: nodes on other machines share the file
  // over a network drive, where an append-mode write alone is not atomic.
  struct flock lock = {};
  // With start and length left at zero the lock covers the whole file, including what is added to
  // it.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, F_SETLKW, &lock) < 0) {
    if (errno != EINTR) {
      close(fd);
      return kDosAccessDenied;
    }
  }
  int result = kDosOk;
  struct stat st;
  // The size is taken only once the lock is held, because another node may have lengthened the
  // file during the wait.
  if (fstat(fd, &st) != 0) result = kDosWriteFault;
  off_t size = st.st_size;
  if (result == kDosOk && size > 0) {
    // New lines never sit behind an end-of-file mark: it is written over.
    char tail[128];
    // Only the last 128 bytes are searched. In a file of 1000 bytes the look starts at 872, and a
    // mark found at i = 127 cuts the file to 999. Anything behind the first mark found goes with
    // it.
    off_t from = size > 128 ? size - 128 : 0;
    ssize_t got = pread(fd, tail, static_cast<std::size_t>(size - from), from);
    if (got < 0) result = kDosReadFault;
    for (ssize_t i = 0; result == kDosOk && i < got; ++i) {
      if (tail[i] == kCtrlZ) {
        size = from + i;
        if (ftruncate(fd, size) != 0) result = kDosWriteFault;
        break;
      }
    }
  }
  if (result == kDosOk) {
    // size is by now the length without the mark, and that is what a failed write is rolled back
    // to.
    result = WriteAll(fd, host.c_str(), bytes.data(), bytes.size());
    // A write that failed half-way takes its part back: no torn line stays.
    if (result != kDosOk && ftruncate(fd, size) != 0) result = kDosWriteFault;
  }
  lock.l_type = F_UNLCK;
  fcntl(fd, F_SETLK, &lock);
  // A failure at close is reported only when no earlier error is already waiting to be returned.
  if (close(fd) != 0 && result == kDosOk) result = kDosWriteFault;
  return result;
}

// DosTextReader

DosTextReader::~DosTextReader() { Close(); }

int DosTextReader::Open(std::string_view path) {
  Close();
  std::string host;
  bool exists = false;
  if (int error = ResolveFile(path, &host, &exists)) return error;
  if (!exists) return kDosFileNotFound;
  fd_ = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return OpenError(errno, false);
  struct stat st;
  // Opening a directory for reading succeeds on the host, so it has to be refused explicitly.
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    return kDosAccessDenied;
  }
  ended_ = false;
  error_ = 0;
  pos_ = end_ = 0;
  return kDosOk;
}

// Returns the next byte without consuming it, refilling the buffer when needed, or -1 at the end.
// Callers advance pos_ themselves, and only after a result that is not negative. A read error also
// gives -1 and is told apart by error_.
int DosTextReader::Peek() {
  if (ended_) return -1;
  if (pos_ == end_) {
    if (fd_ < 0) {
      error_ = kDosFileNotOpen;
      ended_ = true;
      return -1;
    }
    ssize_t got;
    do {
      got = read(fd_, buf_, sizeof buf_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      if (got < 0) error_ = kDosReadFault;
      ended_ = true;
      return -1;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  // The mark ends the text for good: it is not consumed, and ended_ keeps whatever follows it from
  // being read.
  if (buf_[pos_] == kCtrlZ) {
    ended_ = true;
    return -1;
  }
  // The cast keeps byte 255 from looking like the -1 that means the end.
  return static_cast<unsigned char>(buf_[pos_]);
}

// Stops in front of the line end and leaves it for SkipLine. No NUL is added, and the rest of a
// longer line stays for the next call.
int DosTextReader::ReadChars(char* out, std::size_t n, std::size_t* length) {
  std::size_t taken = 0;
  for (int c; taken < n && (c = Peek()) >= 0 && c != '\r' && c != '\n'; ++pos_) {
    out[taken++] = static_cast<char>(c);
  }
  *length = taken;
  return error_;
}

int DosTextReader::SkipLine() {
  for (int c; (c = Peek()) >= 0;) {
    ++pos_;
    if (c == '\n') break;
    if (c == '\r') {
      // CR, LF and CR LF each count as one line end, so the LF of a pair must not be left to
      // appear as an empty line.
      if (Peek() == '\n') ++pos_;
      break;
    }
  }
  return error_;
}

// Characters beyond max are dropped with the rest of the line, so the next call begins on a new
// line.
int DosTextReader::ReadLine(char* out, std::size_t max, std::size_t* length) {
  if (int error = ReadChars(out, max, length)) return error;
  return SkipLine();
}

int DosTextReader::ReadInteger(int32_t* value) {
  *value = 0;
  int c;
  while ((c = Peek()) >= 0 && c <= ' ') ++pos_;
  if (error_) return error_;
  // Reaching the end before any number is no error: the value is 0. Line ends count as blanks, so
  // the search runs across empty lines.
  if (c < 0) return kDosOk;
  char text[32];
  std::size_t n = 0;
  bool tooLong = false;
  // -1 is not above a blank either, so the end of the text closes the number too.
  while ((c = Peek()) > ' ') {
    if (n < sizeof text - 1) {
      text[n++] = static_cast<char>(c);
    } else {
      // An overlong word is still consumed to its end, so that the next read does not start in the
      // middle of it.
      tooLong = true;
    }
    ++pos_;
  }
  if (error_) return error_;
  text[n] = '\0';
  std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // i equals n when the word is a sign and nothing else.
  if (tooLong || i == n) return kDosInvalidNumericFormat;
  int64_t number = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return kDosInvalidNumericFormat;
    number = number * 10 + (text[i] - '0');
    // One more than INT32_MAX is let through so that "-2147483648" can be read; without the minus
    // sign it is refused below. Testing after every digit also keeps the 64-bit sum from
    // overflowing.
    if (number > INT32_MAX + 1LL) return kDosInvalidNumericFormat;
  }
  if (text[0] == '-') number = -number;
  if (number > INT32_MAX) return kDosInvalidNumericFormat;
  *value = static_cast<int32_t>(number);
  return kDosOk;
}

// May read from the file to find out. It is also true after a read error, so a loop that ends on
// it still has to look at the error code.
bool DosTextReader::Eof() { return Peek() < 0; }

int DosTextReader::Close() {
  if (fd_ < 0) return kDosOk;
  int result = close(fd_) == 0 ? kDosOk : kDosReadFault;
  fd_ = -1;
  return result;
}

// DosTextWriter

DosTextWriter::~DosTextWriter() { Abandon(); }

// Discards the temporary file and leaves the target untouched. The destructor calls this, so a
// writer that was never closed changes nothing.
void DosTextWriter::Abandon() {
  if (fd_ < 0) return;
  close(fd_);
  unlink(tempPath_);
  fd_ = -1;
}

int DosTextWriter::Create(std::string_view path) {
  Abandon();
  std::string host;
  bool exists = false;
  if (int error = ResolveFile(path, &host, &exists)) return error;
  struct stat old;
  bool hadOld = stat(host.c_str(), &old) == 0;
  if (hadOld && S_ISDIR(old.st_mode)) return kDosAccessDenied;
  std::size_t slash = host.rfind('/');
  // The temporary file lies beside the target because rename replaces a file atomically only
  // within one file system. "/srv/SF/LIST.TXT" gives "/srv/SF/.LIST.TXT.XXXXXX".
  std::string temp = host.substr(0, slash + 1) + "." + host.substr(slash + 1) + ".XXXXXX";
  if (!SetPath(finalPath_, sizeof finalPath_, host) || !SetPath(tempPath_, sizeof tempPath_, temp)) {
    return kDosPathNotFound;
  }
  // mkostemp writes the chosen name into tempPath_, where Close and Abandon find it.
  fd_ = mkostemp(tempPath_, O_CLOEXEC);
  if (fd_ < 0) return OpenError(errno, true);
  mode_t mode;
  // mkostemp makes the file private to its owner, so the old file's permissions, or the usual ones
  // for a new file, are set by hand.
  if (hadOld) {
    mode = old.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  used_ = 0;
  error_ = 0;
  return kDosOk;
}

int DosTextWriter::Flush() {
  // The first error sticks: later bytes are discarded and Close will not install the file. The
  // target's path is passed so that fault injection sees that name and not the temporary one.
  if (error_ == 0 && used_ > 0) error_ = WriteAll(fd_, finalPath_, buf_, used_);
  used_ = 0;
  return error_;
}

// Bytes only collect in the buffer here, so a full disk may show at a later Write or not until
// Close.
int DosTextWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return kDosFileNotOpen;
  while (!bytes.empty() && error_ == 0) {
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

int DosTextWriter::Close() {
  if (fd_ < 0) return kDosFileNotOpen;
  int result = Flush();
  if (close(fd_) != 0 && result == kDosOk) result = kDosWriteFault;
  fd_ = -1;
  // The rename comes last, after every byte was written and the file was closed, so others find
  // either the old file or the complete new one.
  if (result == kDosOk && rename(tempPath_, finalPath_) != 0) result = OpenError(errno, true);
  if (result != kDosOk) unlink(tempPath_);
  return result;
}

// DosFileReader

DosFileReader::~DosFileReader() { Close(); }

int DosFileReader::Open(std::string_view path) {
  Close();
  std::string host;
  bool exists = false;
  if (int error = ResolveFile(path, &host, &exists)) return error;
  if (!exists) return kDosFileNotFound;
  fd_ = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return OpenError(errno, false);
  return kDosOk;
}

int DosFileReader::Size(uint32_t* size) {
  struct stat st;
  if (fd_ < 0) return kDosFileNotOpen;
  if (fstat(fd_, &st) != 0) return kDosReadFault;
  *size = st.st_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  return kDosOk;
}

int DosFileReader::Read(void* out, std::size_t n, std::size_t* got) {
  *got = 0;
  if (fd_ < 0) return kDosFileNotOpen;
  // Reads on until n bytes are there, so a smaller *got together with kDosOk means the file ended.
  // After a fault *got still counts the bytes that did arrive.
  while (*got < n) {
    ssize_t r = read(fd_, static_cast<char*>(out) + *got, n - *got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return kDosReadFault;
    if (r == 0) break;
    *got += static_cast<std::size_t>(r);
  }
  return kDosOk;
}

int DosFileReader::Close() {
  if (fd_ < 0) return kDosOk;
  int result = close(fd_) == 0 ? kDosOk : kDosReadFault;
  fd_ = -1;
  return result;
}

// Directory search

int DosFindFirst(std::string_view path, DosFindResult* result) {
  DosPathParts parts;
  if (int error = SplitPath(path, &parts)) return error;
  if (parts.names.empty()) return kDosNoMoreFiles;
  std::vector<std::string> below;
  if (int error = WalkDirs(parts, parts.names.size() - 1, &below)) return error;
  std::string dir = JoinHost(drives[parts.drive], below);
  const std::string& pattern = parts.names.back();

  std::string match;
  if (pattern.find_first_of("*?") == std::string::npos) {
    match = FindEntry(dir, pattern);
  } else {
    // The first match in name order, so the answer does not depend on the
    // order the host file system keeps its entries in.
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (d == nullptr) return kDosPathNotFound;
    while (dirent* entry = readdir(d)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // Names are compared by byte value, so capitals come before small letters: of "a.txt" and
      // "B.TXT" the second is returned.
      if (WildcardMatch(pattern.c_str(), entry->d_name) && (match.empty() || match > entry->d_name)) {
        match = entry->d_name;
      }
    }
    closedir(d);
  }
  if (match.empty()) return kDosNoMoreFiles;
  struct stat st;
  // stat follows links, so a link whose target is gone is reported as no file.
  if (stat((dir + "/" + match).c_str(), &st) != 0) return kDosNoMoreFiles;
  *result = DosFindResult();
  std::snprintf(result->name, sizeof result->name, "%s", match.c_str());
  result->size = st.st_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  result->packedTime = PackedFileTime(st.st_mtime);
  // These are the DOS attribute bits: 0x10 directory, 0x20 archive, and 0x01 read-only below.
  // Read-only reflects whether this process may write the file, not its mode bits alone.
  result->attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (access((dir + "/" + match).c_str(), W_OK) != 0) result->attributes |= 0x01;
  return kDosOk;
}
