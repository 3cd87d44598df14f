// Running a program from the door, as DOS load-and-execute did: the program
// is looked up in the current directory, gets the door's command tail as its
// one argument and the caller's line as its stdin and stdout, and the door
// waits for it. While it runs the line is lent to it and the console is back
// in its own mode. It runs in a process group of its own, ended whole with
// the call, at a hang-up request, or when its time is up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "platform/HardwareModel.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"
#include "platform/ProgramGroup.h"

namespace {

// How the program is started: directly when it is a Linux executable (a
// script or a binary), else through the "run .com" setting, else not at all.
bool BuildCommand(const std::string& program, std::string_view tail, std::vector<std::string>* argv) {
  if (access(program.c_str(), X_OK) == 0) {
    argv->push_back(program);
  } else if (!Machine().runCom.empty()) {
    std::istringstream words(Machine().runCom);
    for (std::string word; words >> word;) argv->push_back(word);
    argv->push_back(program);
  } else {
    return false;
  }
  argv->emplace_back(tail);
  return true;
}

// The DOS error for an exec that failed: the program was there, so what
// is missing is its interpreter or the run .com program.
int ExecError(int error) {
  if (error == ENOENT || error == ENOTDIR) return kDosPathNotFound;
  if (error == EACCES || error == EPERM) return kDosAccessDenied;
  return kDosInvalidFormat;
}

// A failed exec reports its errno on report (closed on a successful exec).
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

[[noreturn]] void StartChild(const std::string& dir, int line, bool lineInFront, const std::vector<std::string>& words,
                             int report) {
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

int DosExec(std::string_view program, std::string_view commandTail, uint32_t limitSeconds) {
  std::string host;
  if (int error = DosHostPath(program, &host)) return error;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return kDosFileNotFound;
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  std::vector<std::string> argv;
  if (!BuildCommand(host, commandTail, &argv)) return kDosInvalidFormat;
  std::string dir = host.substr(0, host.rfind('/') + 1);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return kDosTooManyOpenFiles;
  int line = HardwareLendLine();
  const bool lineInFront = line >= 0 && isatty(line) && tcgetpgrp(line) == getpgrp();
  // What the program leaves behind when it ends is the door's to reap, so
  // that no member of its group lingers as a zombie nobody collects.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const int64_t deadline = limitSeconds > 0 ? ProgramGroup::NowUs() + int64_t(limitSeconds) * 1000000 : 0;
  ConsoleSuspend();
  pid_t child = fork();
  if (child == 0) StartChild(dir, line, lineInFront, argv, report[1]);
  if (child > 0) setpgid(child, child);
  close(report[1]);
  int result = kDosOk;
  if (child > 0) {
    // The report's end closes at the exec; an errno before it is a failed start.
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof error)) result = ExecError(error);
  }
  close(report[0]);
  bool timeRanOut = false;
  if (child < 0) {
    result = kDosTooManyOpenFiles;
    HardwareRelayLent(nullptr);
  } else {
    ProgramGroup group(child, deadline);
    if (!HardwareRelayLent(&group)) WaitWatchingTheLine(group);
    group.EndTheRest();
    timeRanOut = group.TimeRanOut();
  }
  if (lineInFront) TakeTerminalBack(line);
  ConsoleResume();
  HardwareReturnLine();
  if (timeRanOut) {
    ConsoleReport("The transfer program ran past the caller's time and was ended.");
  }
  return result;
}
