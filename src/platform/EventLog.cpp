// The event log: lines appended whole under a lock, to a file or stderr.
#include "platform/EventLog.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Console.h"
#include "platform/ConsoleCodec.h"
#include "platform/Process.h"
#include "platform/SysopFile.h"

namespace {

enum class Target { kNone, kStderr, kFile };
Target target = Target::kNone;
std::string logPath;
std::string node;
std::string caller = "-";
std::string ending = "exit";
bool failureTold = false;

// CP437 in UTF-8, control bytes as "?" and double quotes as single ones, so
// that a line stays one line and the caller's name stays one field.
std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 32 || byte == 127)
      out += '?';
    else if (c == '"')
      out += '\'';
    else
      AppendCp437AsUtf8(byte, &out);
  }
  return out;
}

// Now as 2026-12-25T20:01:02+01:00.
std::string TimeNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  char text[40];
  std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string out(text, n);
  if (out.size() >= 5) out.insert(out.size() - 2, ":");
  return out;
}

// The log opened for one append (SysopFile.h: no wait, a regular file or a
// character device); *why says what is wrong with it otherwise.
int OpenLog(bool* isRegular, std::string* why) {
  return OpenSysopFile(logPath, true, isRegular, why);
}

void TellFailure(const char* what, const std::string& why) {
  if (failureTold) return;
  failureTold = true;
  std::string message = "corvane: event log " + logPath + ": " + what + " (" + why + ")\n";
  StderrWrite(message);
}

// How long a line waits for the lock of a shared log while another process
// holds it; once a line was left out, the next ones wait only briefly until
// one gets through again, so that a log held for long does not slow the
// session line by line. A hang-up request ends the wait at once.
constexpr int kLockWaitMs = 2000;
constexpr int kLockWaitAfterMissMs = 100;
constexpr int kLockTryEveryMs = 10;
bool lockMissed = false;
bool lateLineTold = false;

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Takes the append lock within the bound; false when the time ran out or a
// signal came first. A file system without locks is written unlocked.
bool LockForAppend(int fd, struct flock* lock) {
  const int64_t deadline = NowMs() + (lockMissed ? kLockWaitAfterMissMs : kLockWaitMs);
  for (;;) {
    if (fcntl(fd, F_SETLK, lock) == 0) {
      lockMissed = false;
      return true;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return true;
    if (HangUpRequested() || NowMs() >= deadline) {
      lockMissed = true;
      return false;
    }
    struct pollfd wake = {HangUpWakeFd(), POLLIN, 0};
    poll(&wake, wake.fd >= 0 ? 1 : 0, kLockTryEveryMs);
  }
}

void TellLateLine() {
  if (lateLineTold) return;
  lateLineTold = true;
  const std::string message =
      "corvane: event log " + logPath +
      ": a line was left out, another process holding the log's lock past " +
      std::to_string(kLockWaitMs / 1000) + " seconds (told once)\n";
  StderrWrite(message);
}

// The whole line in one write while the lock is held; a short write is
// taken back so that the log never holds half a line.
void AppendToFile(const std::string& line) {
  bool isRegular = false;
  std::string why;
  int fd = OpenLog(&isRegular, &why);
  if (fd < 0) {
    TellFailure("cannot be opened", why);
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (isRegular && !LockForAppend(fd, &lock)) {
    close(fd);
    TellLateLine();
    return;
  }
  off_t before = lseek(fd, 0, SEEK_END);
  ssize_t written = write(fd, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    if (written >= 0) errno = ENOSPC;
    TellFailure("cannot be written", std::strerror(errno));
    if (before >= 0 && written > 0) {
      int undone = ftruncate(fd, before);
      (void)undone;
    }
  }
  lock.l_type = F_UNLCK;
  fcntl(fd, F_SETLK, &lock);
  close(fd);
}

}  // namespace

bool EventLogStart(const std::string& setting, const std::string& nodeDir, std::string* error) {
  node = nodeDir;
  target = Target::kNone;
  caller = "-";
  ending = "exit";
  failureTold = false;
  lockMissed = lateLineTold = false;
  if (setting.empty()) return true;
  if (setting == "stderr") {
    target = Target::kStderr;
    return true;
  }
  logPath = setting;
  bool isRegular = false;
  std::string why;
  int fd = OpenLog(&isRegular, &why);
  if (fd < 0) {
    *error = "log " + logPath + " cannot be opened for appending (" + why + ")";
    return false;
  }
  close(fd);
  target = Target::kFile;
  return true;
}

bool EventLogOn() { return target != Target::kNone; }

void EventLogCaller(std::string_view cp437Name) {
  caller = Shown(cp437Name);
  while (!caller.empty() && caller.back() == ' ') caller.pop_back();
}

std::string EventLogLine(std::string_view time, std::string_view cp437Event) {
  std::string line(time);
  line += ' ';
  line += node;
  line += " \"";
  line += caller;
  line += "\" ";
  line += Shown(cp437Event);
  line += '\n';
  return line;
}

void LogEvent(std::string_view cp437Event) {
  if (target == Target::kNone) return;
  const std::string line = EventLogLine(TimeNow(), cp437Event);
  if (target == Target::kStderr) {
    StderrWrite(line);
    return;
  }
  AppendToFile(line);
}

void EventLogEnding(std::string_view reason) { ending = std::string(reason); }

void EventLogExit(int code) {
  if (target == Target::kNone) return;
  std::string event = "end: " + ending + " (exit code " + std::to_string(code) + ")";
  LogEvent(event);
  target = Target::kNone;  // once, whatever ends the process after
}
