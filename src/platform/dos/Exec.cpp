// Running a program from the door, as DOS load-and-execute did: the program
// is looked up in the current directory and gets the door's command tail as
// its one argument. The machine runs it (RunProgram) with the caller's line
// as its stdin and stdout and the door waits for it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/HostCalls.h"

namespace {

// How the program is started: directly when it is a Linux executable (a
// script or a binary), else through the "run .com" setting, else not at all.
bool BuildCommand(const std::string& program, std::string_view tail,
                  std::vector<std::string>* argv) {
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

}  // namespace

int DosExec(std::string_view program, std::string_view commandTail, uint32_t limitSeconds) {
  std::string host;
  if (int error = DosHostPath(program, &host)) return error;
  struct stat st;
  // A volume that does not answer is waited for, and is no missing program.
  if (HostStat(host.c_str(), &st) != 0) {
    return IsMachineFault(errno) ? MachineFaultCode(errno) : kDosFileNotFound;
  }
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  std::vector<std::string> argv;
  if (!BuildCommand(host, commandTail, &argv)) return kDosInvalidFormat;
  std::string dir = host.substr(0, host.rfind('/') + 1);

  bool timeRanOut = false;
  const int started = RunProgram(dir, argv, limitSeconds, &timeRanOut);
  int result = kDosOk;
  if (started < 0) result = kDosTooManyOpenFiles;
  if (started > 0) result = ExecError(started);
  if (timeRanOut) {
    ConsoleReport("The transfer program ran past the caller's time and was ended.");
  }
  return result;
}
