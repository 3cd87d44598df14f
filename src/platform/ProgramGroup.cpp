#include "platform/ProgramGroup.h"

#include <errno.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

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

void ProgramGroup::EndTheRest() {
  // The door is the reaper of what the program leaves (see DosExec), so a
  // member whose parent is gone is reaped here and does not linger.
  auto reapAndLook = [this] {
    while (waitpid(-child_, nullptr, WNOHANG) > 0) {
    }
    return kill(-child_, 0) == 0;
  };
  if (!reapAndLook()) return;
  const int64_t start = NowUs();
  kill(-child_, SIGHUP);
  bool killed = false;
  while (reapAndLook()) {
    const int64_t waited = NowUs() - start;
    if (!killed && waited >= kKillAfterUs) {
      kill(-child_, SIGKILL);
      killed = true;
    } else if (killed && waited >= kKillAfterUs + kLastReapUs) {
      return;  // what is left is no child of ours to reap: its reaper will
    }
    usleep(10000);
  }
}
