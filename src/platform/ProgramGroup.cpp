#include "platform/ProgramGroup.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/NodeLock.h"
#include "platform/Process.h"

namespace {

constexpr int kLookEveryMs = 100;         // with no process descriptor, or to watch a line
constexpr int64_t kLastReapUs = 1000000;  // after SIGKILL, for the rest to be gone

int OpenPidFd(pid_t child) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

}  // namespace

int64_t ProgramGroup::NowUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

ProgramGroup::ProgramGroup(pid_t child, int64_t deadlineUs)
    : child_(child), pidFd_(OpenPidFd(child)), deadlineUs_(deadlineUs) {}

ProgramGroup::~ProgramGroup() {
  if (pidFd_ >= 0) close(pidFd_);
}

bool ProgramGroup::Ended() {
  if (reaped_) return true;
  int status;
  pid_t got;
  do {
    got = waitpid(child_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == child_) status_ = status;
  reaped_ = got == child_ || (got < 0 && errno == ECHILD);
  return reaped_;
}

int ProgramGroup::ExitCode(int* signal) const {
  *signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ProgramGroup::Signal(int signal) {
  // The group is the child's own; a child that has not yet made it (it does
  // so first thing) is signalled alone.
  if (kill(-child_, signal) != 0 && !reaped_) kill(child_, signal);
}

void ProgramGroup::CallGone(int64_t nowUs) {
  if (callGoneAt_ == 0) callGoneAt_ = nowUs;
}

void ProgramGroup::EndNow(int64_t nowUs) {
  if (hungUpAt_ > 0) return;
  hungUpAt_ = nowUs;
  Signal(SIGHUP);
}

void ProgramGroup::Watch(int64_t nowUs) {
  NodeLockKeep();  // the node stays this door's while its program runs
  if (hungUpAt_ == 0) {
    if (deadlineUs_ > 0 && nowUs >= deadlineUs_) timeRanOut_ = true;
    if (HangUpRequested() || timeRanOut_ ||
        (callGoneAt_ > 0 && nowUs - callGoneAt_ >= kCallGoneGraceUs)) {
      EndNow(nowUs);
    }
  } else if (!killed_ && nowUs - hungUpAt_ >= kKillAfterUs) {
    killed_ = true;
    Signal(SIGKILL);
  }
}

int ProgramGroup::TimeoutMs(int64_t nowUs) const {
  int64_t next = nowUs + int64_t(kLookEveryMs) * 1000;
  if (hungUpAt_ == 0) {
    if (deadlineUs_ > 0) next = std::min(next, deadlineUs_);
    if (callGoneAt_ > 0) next = std::min(next, callGoneAt_ + kCallGoneGraceUs);
  } else if (!killed_) {
    next = std::min(next, hungUpAt_ + kKillAfterUs);
  }
  return static_cast<int>(std::max<int64_t>(0, (next - nowUs + 999) / 1000));
}

namespace {

struct ProcessFacts {
  pid_t pid = 0;
  pid_t ppid = 0;
  pid_t group = 0;
  unsigned long long startTicks = 0;
};

// From /proc/PID/stat: the fields after the command's closing parenthesis
// (the command itself may hold blanks and parentheses).
bool ReadFacts(pid_t pid, ProcessFacts* facts) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* after = std::strrchr(text, ')');
  if (after == nullptr) return false;
  char state = 0;
  int ppid = 0, group = 0;
  unsigned long long start = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
  // utime stime cutime cstime priority nice threads itrealvalue starttime
  if (std::sscanf(after + 1,
                  " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &state, &ppid, &group, &start) != 4) {
    return false;
  }
  facts->pid = pid;
  facts->ppid = ppid;
  facts->group = group;
  facts->startTicks = start;
  return true;
}

std::vector<ProcessFacts> AllProcesses() {
  std::vector<ProcessFacts> all;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return all;
  while (struct dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    ProcessFacts facts;
    if (pid > 0 && *end == '\0' && ReadFacts(static_cast<pid_t>(pid), &facts)) {
      all.push_back(facts);
    }
  }
  closedir(proc);
  return all;
}

// Every process below the door: the program's group and whatever left it.
std::vector<pid_t> Descendants() {
  const std::vector<ProcessFacts> all = AllProcesses();
  std::vector<pid_t> below = {getpid()};
  for (std::size_t i = 0; i < below.size(); ++i) {
    for (const ProcessFacts& p : all) {
      if (p.ppid == below[i] && p.pid != below[i]) below.push_back(p.pid);
    }
  }
  below.erase(below.begin());
  return below;
}

}  // namespace

unsigned long long ProcessStartTicks(int pid) {
  ProcessFacts facts;
  return ReadFacts(pid, &facts) ? facts.startTicks : 0;
}

void ProgramGroup::EndTheRest() {
  // The door is the reaper of what the program leaves (see DosExec), so a
  // member whose parent is gone is reaped here and does not linger; what
  // left the group (setsid) is found below the door and ended alike.
  auto signalAll = [this](int signal) {
    kill(-child_, signal);
    for (pid_t pid : Descendants()) kill(pid, signal);
  };
  auto reapAndLook = [this] {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return kill(-child_, 0) == 0 || !Descendants().empty();
  };
  if (!reapAndLook()) return;
  const int64_t start = NowUs();
  signalAll(SIGHUP);
  bool killed = false;
  while (reapAndLook()) {
    const int64_t waited = NowUs() - start;
    if (!killed && waited >= kKillAfterUs) {
      signalAll(SIGKILL);
      killed = true;
    } else if (killed && waited >= kKillAfterUs + kLastReapUs) {
      return;  // what is left is no child of ours to reap: its reaper will
    }
    usleep(10000);
  }
}

bool ProgramGroup::EndLeftBehind(int group, unsigned long long startTicks) {
  // The leader, where it still runs, must be the one noted: a group number
  // is free again once its group is empty, and another group may have it.
  bool any = false;
  for (const ProcessFacts& p : AllProcesses()) {
    if (p.pid == group && p.startTicks != startTicks) return false;
    // A member started before the noted leader is no member of its group.
    if (p.group == group && p.startTicks < startTicks) return false;
    any = any || p.group == group;
  }
  if (!any) return false;
  kill(-group, SIGHUP);
  const int64_t start = NowUs();
  bool killed = false;
  while (kill(-group, 0) == 0) {
    const int64_t waited = NowUs() - start;
    if (!killed && waited >= kKillAfterUs) {
      kill(-group, SIGKILL);
      killed = true;
    } else if (killed && waited >= kKillAfterUs + kLastReapUs) {
      break;  // not ours to reap: their reaper collects them
    }
    usleep(10000);
  }
  return true;
}
