// The event log: lines appended whole under a lock, to a file or stderr.
#include "platform/EventLog.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ConsoleCodec.h"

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

int OpenLog() { return open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }

void TellFailure(const char* what) {
  if (failureTold) return;
  failureTold = true;
  std::string message =
      "corvane: event log " + logPath + ": " + what + " (" + std::strerror(errno) + ")\n";
  ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
}

// The whole line in one write while the lock is held; a short write is
// taken back so that the log never holds half a line.
void AppendToFile(const std::string& line) {
  int fd = OpenLog();
  if (fd < 0) {
    TellFailure("cannot be opened");
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
  }
  off_t before = lseek(fd, 0, SEEK_END);
  ssize_t written = write(fd, line.data(), line.size());
  if (written != static_cast<ssize_t>(line.size())) {
    if (written >= 0) errno = ENOSPC;
    TellFailure("cannot be written");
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
  if (setting.empty()) return true;
  if (setting == "stderr") {
    target = Target::kStderr;
    return true;
  }
  logPath = setting;
  int fd = OpenLog();
  if (fd < 0) {
    *error = "log " + logPath + " cannot be opened for appending (" + std::strerror(errno) + ")";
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
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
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
