// Starting a program for the door and waiting for it, on Linux: the line
// lent to it as its stdin and stdout, the console back in its own mode
// meanwhile, and the program in a process group of its own, ended whole
// with the call, at a hang-up request, or when its time is up. Both
// machines run programs this way: the sim's caller has no descriptor, so
// its programs get /dev/null.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/NodeLock.h"
#include "platform/Process.h"
#include "platform/ProgramGroup.h"
#include "platform/hardware/HardwareModel.h"

namespace {

// Makes group the foreground group of the terminal line; SIGTTOU is held
// meanwhile, since a caller outside the foreground would be stopped by it.
void PutGroupInFront(int line, pid_t group) {
  sigset_t ttou, saved;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &saved);
  tcsetpgrp(line, group);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// A failed exec reports its errno on report (closed on a successful exec).
[[noreturn]] void StartChild(const std::string& dir, int line, bool lineInFront,
                             const std::vector<std::string>& words, int report, pid_t door) {
  // The program ends with the door however the door ends (SIGKILL, a
  // crash); a door already gone before this took hold is met at once.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != door) _exit(127);
  // A group of its own, so that it and everything it starts are ended
  // together. Where the line is the door's controlling terminal the group
  // is put in front on it, or the program could not read it.
  setpgid(0, 0);
  if (lineInFront) PutGroupInFront(line, getpid());
  int nullFd = open("/dev/null", O_RDWR);
  int io = line >= 0 ? line : nullFd;
  dup2(io, 0);
  dup2(io, 1);
  HangUpSignalsToDefault();
  signal(SIGPIPE, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  int error = errno;
  ssize_t unused = write(report, &error, sizeof error);
  (void)unused;
  _exit(127);
}

// Waits for the program on a line the door does not relay, watching the
// call meanwhile: a hang-up ends the program as the relay of a telnet call
// ends it.
void WaitWatchingTheLine(ProgramGroup& program) {
  while (!program.Ended()) {
    pollfd fds[2];
    nfds_t n = 0;
    if (program.EndedFd() >= 0) fds[n++] = {program.EndedFd(), POLLIN, 0};
    if (HangUpWakeFd() >= 0) fds[n++] = {HangUpWakeFd(), POLLIN, 0};
    int64_t now = ProgramGroup::NowUs();
    poll(fds, n, program.TimeoutMs(now));
    if (program.Ended()) break;
    now = ProgramGroup::NowUs();
    if (!HardwareLentCarrier()) program.CallGone(now);
    program.Watch(now);
  }
}

// Puts the door's own group back in front on its controlling terminal.
void TakeTerminalBack(int line) { PutGroupInFront(line, getpgrp()); }

}  // namespace

int RunProgram(const std::string& dir, const std::vector<std::string>& words, uint32_t limitSeconds,
               bool* timeRanOut, int* exitCode) {
  *timeRanOut = false;
  if (exitCode) *exitCode = -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  int line = HardwareLendLine();
  const bool lineInFront = line >= 0 && isatty(line) && tcgetpgrp(line) == getpgrp();
  // What the program leaves behind when it ends is the door's to reap, so
  // that no member of its group lingers as a zombie nobody collects.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const int64_t deadline =
      limitSeconds > 0 ? ProgramGroup::NowUs() + int64_t(limitSeconds) * 1000000 : 0;
  ConsoleSuspend();
  const pid_t door = getpid();
  pid_t child = fork();
  if (child == 0) StartChild(dir, line, lineInFront, words, report[1], door);
  if (child > 0) {
    setpgid(child, child);
    // What a door that dies now leaves running in its node, the next door
    // there ends (NodeLock.h).
    NodeLockNoteProgram(child);
  }
  close(report[1]);
  int result = 0;
  if (child > 0) {
    // The report's end closes at the exec; an errno before it is a failed start.
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) result = error;
  }
  close(report[0]);
  if (child < 0) {
    result = -1;
    HardwareRelayLent(nullptr);
  } else {
    ProgramGroup group(child, deadline);
    if (!HardwareRelayLent(&group)) WaitWatchingTheLine(group);
    group.EndTheRest();
    NodeLockNoteProgram(0);
    *timeRanOut = group.TimeRanOut();
    int signal = 0;
    if (exitCode && result == 0) *exitCode = group.ExitCode(&signal);
  }
  if (lineInFront) TakeTerminalBack(line);
  ConsoleResume();
  HardwareReturnLine();
  return result;
}
