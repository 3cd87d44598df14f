// Running a program from the door, as DOS load-and-execute did: the program
// is looked up in the current directory, gets the door's command tail as its
// one argument and the caller's line as its stdin and stdout, and the door
// waits for it. While it runs the line is lent to it and the console is back
// in its own mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "platform/HardwareModel.h"
#include "platform/MachineConfig.h"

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
[[noreturn]] void StartChild(const std::string& dir, int line, const std::vector<std::string>& words,
                             int report) {
  int nullFd = open("/dev/null", O_RDWR);
  int io = line >= 0 ? line : nullFd;
  dup2(io, 0);
  dup2(io, 1);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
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

}  // namespace

int DosExec(std::string_view program, std::string_view commandTail) {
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
  ConsoleSuspend();
  pid_t child = fork();
  if (child == 0) StartChild(dir, line, argv, report[1]);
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
  if (child < 0) {
    result = kDosTooManyOpenFiles;
    HardwareRelayLent(child);
  } else if (!HardwareRelayLent(child)) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ConsoleResume();
  HardwareReturnLine();
  return result;
}
