#include "platform/LedgerFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/Ascii.h"

namespace {

// A ledger past this size is not one the door wrote: it is refused rather
// than read into memory on every call.
constexpr off_t kLargestLedger = 64L * 1024 * 1024;
constexpr int kFields = 9;
constexpr std::string_view kHeader =
    "# Corvane ledger. One caller a line, the fields separated by tabs: user number (- for none),\n"
    "# name, day (YYYY-MM-DD), files and bytes downloaded that day, uploads, downloads,\n"
    "# kilobytes uploaded and downloaded in all. Delete a caller's line to reset it.\n";

struct Entry {
  int64_t userNumber = -1;
  std::string name;
  std::string day;
  LedgerCounts counts;
};

LedgerFault FaultOf(int err, LedgerFault otherwise) {
  return err == EACCES || err == EPERM || err == EROFS ? LedgerFault::kRefused : otherwise;
}

bool Fail(std::string* error, LedgerFault* fault, const std::string& text, LedgerFault kind) {
  *error = text;
  *fault = kind;
  return false;
}

std::string Why(const std::string& path, const char* what, int err) {
  return "ledger " + path + ": " + what + ": " + std::strerror(err);
}

// Decimal digits only, at most 18 of them (well inside 64 bits).
bool Count(std::string_view text, int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *value = n;
  return true;
}

bool Day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool ParseLine(std::string_view line, Entry* entry) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != kFields) return false;
  if (fields[0] != "-" && !Count(fields[0], &entry->userNumber)) return false;
  if (fields[0] == "-") entry->userNumber = -1;
  if (fields[1].empty() || !Day(fields[2])) return false;
  entry->name = fields[1];
  entry->day = fields[2];
  LedgerCounts& c = entry->counts;
  int64_t* counts[] = {&c.filesToday, &c.bytesToday, &c.uploads,
                       &c.downloads,  &c.uploadK,    &c.downloadK};
  for (int i = 0; i < 6; ++i) {
    if (!Count(fields[3 + i], counts[i])) return false;
  }
  return true;
}

// The whole file; a ledger not made yet is empty, but only in a folder
// that is there (a folder that is not there is a setting gone wrong, or a
// volume not mounted, and never a silent zero).
bool ReadWhole(const std::string& path, std::string* text, std::string* error, LedgerFault* fault) {
  text->clear();
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      struct stat st;
      if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
      return Fail(error, fault, "ledger " + path + ": its folder " + folder + " is not there",
                  LedgerFault::kUnreadable);
    }
    return Fail(error, fault, Why(path, "cannot be opened", err),
                FaultOf(err, LedgerFault::kUnreadable));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestLedger) {
    close(fd);
    return Fail(error, fault, "ledger " + path + ": is not a regular file of at most 64 MB",
                LedgerFault::kUnreadable);
  }
  char block[65536];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      close(fd);
      return Fail(error, fault, Why(path, "cannot be read", err), LedgerFault::kUnreadable);
    }
    if (got == 0) break;
    text->append(block, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

bool Parse(const std::string& path, const std::string& text, std::vector<Entry>* entries,
           std::string* error, LedgerFault* fault) {
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    Entry entry;
    if (!ParseLine(line, &entry)) {
      return Fail(error, fault,
                  "ledger " + path + " line " + std::to_string(number) +
                      " is damaged: expected user number, name, day (YYYY-MM-DD) and six counts, "
                      "separated by tabs",
                  LedgerFault::kDamaged);
    }
    entries->push_back(entry);
  }
  return true;
}

// The caller's entry, or -1; a caller on two lines is a damaged ledger (one
// of the two would be a count lost).
bool Find(const std::string& path, const std::vector<Entry>& entries, const LedgerKey& key,
          int* found, std::string* error, LedgerFault* fault) {
  *found = -1;
  const std::string name = LedgerName(key.name);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].userNumber != key.userNumber || !SameIgnoringCase(entries[i].name, name))
      continue;
    if (*found >= 0) {
      std::string text = "ledger " + path;
      text += " is damaged: the caller ";
      text += name;
      text += " has two lines";
      return Fail(error, fault, text, LedgerFault::kDamaged);
    }
    *found = static_cast<int>(i);
  }
  return true;
}

bool Load(const std::string& path, const LedgerKey& key, std::vector<Entry>* entries, int* found,
          std::string* error, LedgerFault* fault) {
  std::string text;
  return ReadWhole(path, &text, error, fault) && Parse(path, text, entries, error, fault) &&
         Find(path, *entries, key, found, error, fault);
}

int64_t Sum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
  return sum < 0 ? 0 : sum;
}

std::string Format(const std::vector<Entry>& entries) {
  std::string text(kHeader);
  for (const Entry& e : entries) {
    const LedgerCounts& c = e.counts;
    text += (e.userNumber < 0 ? std::string("-") : std::to_string(e.userNumber)) + "\t" + e.name +
            "\t" + e.day;
    for (int64_t n : {c.filesToday, c.bytesToday, c.uploads, c.downloads, c.uploadK, c.downloadK})
      text += "\t" + std::to_string(n);
    text += "\n";
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The new ledger beside the old, then renamed over it: a door ended half-way
// leaves the old ledger whole.
bool Replace(const std::string& path, const std::string& text, std::string* error,
             LedgerFault* fault) {
  const std::string next = path + ".new";
  const int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    return Fail(error, fault, Why(next, "cannot be made", err),
                FaultOf(err, LedgerFault::kUnwritable));
  }
  if (!WriteAll(fd, text) || fsync(fd) != 0) {
    const int err = errno == 0 ? ENOSPC : errno;
    close(fd);
    unlink(next.c_str());
    return Fail(error, fault, Why(next, "cannot be written", err), LedgerFault::kUnwritable);
  }
  if (close(fd) != 0 || rename(next.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(next.c_str());
    return Fail(error, fault, Why(path, "cannot be replaced", err),
                FaultOf(err, LedgerFault::kUnwritable));
  }
  return true;
}

}  // namespace

std::string LedgerName(const std::string& name) {
  if (name.empty()) return "-";
  std::string kept = name;
  for (char& c : kept) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return kept;
}

bool LedgerRead(const std::string& path, const LedgerKey& key, const std::string& today,
                LedgerCounts* counts, std::string* error, LedgerFault* fault) {
  *fault = LedgerFault::kNone;
  std::vector<Entry> entries;
  int found = -1;
  if (!Load(path, key, &entries, &found, error, fault)) return false;
  *counts = LedgerCounts();
  if (found < 0) return true;
  *counts = entries[static_cast<std::size_t>(found)].counts;
  if (entries[static_cast<std::size_t>(found)].day != today) {
    counts->filesToday = 0;
    counts->bytesToday = 0;
  }
  return true;
}

bool LedgerAdd(const std::string& path, const LedgerKey& key, const std::string& today,
               const LedgerCounts& delta, std::string* error, LedgerFault* fault) {
  *fault = LedgerFault::kNone;
  const std::string lockPath = path + ".lck";
  int lockFd;
  do {
    lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (lockFd < 0 && errno == EINTR);
  if (lockFd < 0) {
    const int err = errno;
    return Fail(error, fault, Why(lockPath, "cannot be opened", err),
                FaultOf(err, LedgerFault::kUnwritable));
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int rc;
  while ((rc = fcntl(lockFd, F_SETLKW, &lock)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const int err = errno;
    close(lockFd);
    return Fail(error, fault, Why(lockPath, "cannot be locked", err), LedgerFault::kUnwritable);
  }
  std::vector<Entry> entries;
  int found = -1;
  bool done = Load(path, key, &entries, &found, error, fault);
  if (done) {
    if (found < 0) {
      Entry entry;
      entry.userNumber = key.userNumber;
      entry.name = LedgerName(key.name);
      entry.day = today;
      entries.push_back(entry);
      found = static_cast<int>(entries.size() - 1);
    }
    Entry& entry = entries[static_cast<std::size_t>(found)];
    LedgerCounts& c = entry.counts;
    if (entry.day != today) {
      entry.day = today;
      c.filesToday = 0;
      c.bytesToday = 0;
    }
    c.filesToday = Sum(c.filesToday, delta.filesToday);
    c.bytesToday = Sum(c.bytesToday, delta.bytesToday);
    c.uploads = Sum(c.uploads, delta.uploads);
    c.downloads = Sum(c.downloads, delta.downloads);
    c.uploadK = Sum(c.uploadK, delta.uploadK);
    c.downloadK = Sum(c.downloadK, delta.downloadK);
    done = Replace(path, Format(entries), error, fault);
  }
  lock.l_type = F_UNLCK;
  fcntl(lockFd, F_SETLK, &lock);
  close(lockFd);
  return done;
}
