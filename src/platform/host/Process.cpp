// Bringing the host machine up over Machine.cfg, and ending the process
// with the console and the lines put back in order.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/NodeLock.h"
#include "platform/Process.h"
#include "platform/ProgramGroup.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/MachineFile.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/host/HostMachine.h"

bool HostHardwareUp = false;

namespace {
// The door must not run on a machine it misunderstood.
[[noreturn]] void RefuseToStart(const std::string& message) {
  ConsoleRestore();
  std::fprintf(stderr, "corvane: %s\n", message.c_str());
  std::fflush(nullptr);
  _exit(kMachineCannotStart);
}

// A door started with stdin, stdout or stderr closed would hand the next
// descriptors it opens (a listening socket, the caller's call) to the
// console: each closed one is /dev/null instead, before anything is opened.
void KeepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// The caller of a door that does not run: the text goes to each inherited
// descriptor Machine.cfg of dir names (a call of its own, not a device a
// running door may share), and the call ends there when hangUp is set.
// A Machine.cfg that cannot be read gives no line to tell.
void TellCaller(const std::string& dir, const char* text, bool hangUp) {
  MachineConfig config;
  std::string error;
  if (!LoadMachineConfig(dir, &config, &error)) return;
  for (const ComSetting& com : config.coms) {
    struct stat st;
    // A caller on stdio is on descriptor 0 still: the door has not started.
    const int fd = com.kind == ComSetting::kStdio ? STDIN_FILENO : com.fd;
    if ((com.kind != ComSetting::kFd && com.kind != ComSetting::kStdio) || fcntl(fd, F_GETFD) < 0 ||
        fstat(fd, &st) != 0)
      continue;
    if (S_ISSOCK(st.st_mode)) {
      send(fd, text, std::strlen(text), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (hangUp) shutdown(fd, SHUT_RDWR);
    } else if (isatty(fd)) {
      ssize_t written = write(fd, text, std::strlen(text));
      (void)written;
    }
  }
}

// The node is another door's: nothing is written, and the process ends
// with the code a launcher tries again on.
[[noreturn]] void EndNodeBusy(const std::string& message, const std::string& dir,
                              const char* callerText, bool hangUp) {
  TellCaller(dir, callerText, hangUp);
  std::fprintf(stderr, "corvane: %s\n", message.c_str());
  std::fflush(nullptr);
  _exit(kNodeBusy);
}

// Puts descriptor `from` at `to` (closing `from`), or says why not.
bool MoveOnto(int from, int to, const std::string& what, std::string* error) {
  if (from < 0 || dup2(from, to) < 0) {
    *error = what + ": " + std::strerror(errno);
    if (from >= 0) close(from);
    return false;
  }
  if (from != to) close(from);
  return true;
}

// The caller on stdio: the line takes a copy of descriptor 0 (which must be
// descriptor 1 as well: one pty or socket), and stdin and stdout are the
// console's again, stdin with no keys. Then the console goes where the
// setting says: stdout, stderr, a file appended to, or nowhere.
bool PlaceCallerAndConsole(MachineConfig* config, std::string* error) {
  for (ComSetting& com : config->coms) {
    if (com.kind != ComSetting::kStdio) continue;
    const std::string place =
        MachineConfigPlace(com.line) + ": com" + std::to_string(com.port) + " = " + com.value;
    struct stat in {
    }, out{};
    if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 ||
        in.st_dev != out.st_dev || in.st_ino != out.st_ino) {
      *error = place + ": stdin and stdout are not one call (a pty or a socket on both)";
      return false;
    }
    com.fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (com.fd < 0 || !MoveOnto(open("/dev/null", O_RDONLY), STDIN_FILENO, place, error)) {
      if (com.fd < 0) *error = place + ": " + std::strerror(errno);
      return false;
    }
  }
  const std::string place = MachineConfigPlace(config->consoleLine) + ": console";
  switch (config->consoleTo) {
    case MachineConfig::ConsoleTo::kStdout: return true;
    case MachineConfig::ConsoleTo::kStderr:
      return MoveOnto(fcntl(STDERR_FILENO, F_DUPFD, 3), STDOUT_FILENO, place, error);
    case MachineConfig::ConsoleTo::kNowhere:
      return MoveOnto(open("/dev/null", O_WRONLY), STDOUT_FILENO, place, error);
    case MachineConfig::ConsoleTo::kFile:
      return MoveOnto(
          open(config->consoleFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644),
          STDOUT_FILENO, place + " " + config->consoleFile, error);
  }
  return true;
}

// A door that died (SIGKILL, a crash) may have left its transfer
// program's group running in the node: it is ended before this door
// reads or writes anything there.
void EndWhatADeadDoorLeft(const std::string& dir) {
  const LeftProgram left = NodeLockTakeLeftProgram();
  if (left.group > 0 && ProgramGroup::EndLeftBehind(left.group, left.startTicks)) {
    std::fprintf(stderr,
                 "corvane: %s: the transfer program a door before left running (process group "
                 "%d) was ended\n",
                 dir.c_str(), left.group);
  }
}

}  // namespace

void PlatformEnterFirstFreeNode(const std::string& root, int count) {
  KeepStandardDescriptors();
  std::string error;
  for (int node = 1; node <= count; ++node) {
    const std::string dir = root + "/NODE" + std::to_string(node);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      RefuseToStart(dir + " is not a directory");
    }
    switch (TryNodeLock(dir, &error)) {
      case NodeLockResult::kBusy: continue;
      case NodeLockResult::kFailed: RefuseToStart(error);
      case NodeLockResult::kTaken:
        if (chdir(dir.c_str()) != 0) RefuseToStart(dir + ": " + std::strerror(errno));
        EndWhatADeadDoorLeft(dir);
        return;
    }
  }
  // The refusal is an event of the launcher's BBS (NODE1's Machine.cfg
  // names its log), told as the ending of a door that found no node: the
  // sysop sees how often callers met every node busy.
  MachineConfig config;
  if (LoadMachineConfig(root + "/NODE1", &config, &error) &&
      EventLogStart(config.log, root, &error)) {
    EventLogEnding("all " + std::to_string(count) + " nodes busy");
    EventLogExit(kNodeBusy);
  }
  EndNodeBusy(
      "all " + std::to_string(count) + " nodes under " + root + " are in use (all nodes busy)",
      root + "/NODE1", "all nodes busy\r\n", true);
}

void PlatformStart() {
  KeepStandardDescriptors();
  HangUpSignalsInstall();
  // The time zone is read here, once, before the session's buffers are
  // taken, rather than at the first clock reading with the lines open.
  tzset();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) RefuseToStart("the start directory cannot be found");
  // Before anything is read or written: one door a node directory.
  std::string lockError;
  switch (TryNodeLock(cwd, &lockError)) {
    case NodeLockResult::kTaken: EndWhatADeadDoorLeft(cwd); break;
    case NodeLockResult::kFailed: RefuseToStart(lockError);
    case NodeLockResult::kBusy:
      EndNodeBusy(std::string(cwd) + " is in use by another door (node busy)", cwd, "node busy\r\n",
                  false);
  }
  MachineConfig config;
  std::string error;
  if (!LoadMachineConfig(cwd, &config, &error)) RefuseToStart(error);
  if (!PlaceCallerAndConsole(&config, &error)) RefuseToStart(error);
  SetMachine(config);
  if (!DosFilesInit(config, &error)) RefuseToStart(error);
  if (!EventLogStart(config.log, cwd, &error))
    RefuseToStart(MachineConfigPlace(config.logLine) + ": " + error);
  ConsoleStart(config.consoleCp437);
  // A caller who hangs up on a socket line, or a sysop's screen that goes
  // away, must show up as a failed write (a lost carrier), not end the door.
  signal(SIGPIPE, SIG_IGN);
  if (!HardwareInit(config, &error)) RefuseToStart(error);
  HostHardwareUp = true;
}

void HostMachineFault(const std::string& reason) {
  EventLogEnding(reason);
  EventLogExit(kMachineCannotStart);
  if (HostHardwareUp) {
    HostHardwareUp = false;
    HardwareShutdown();
  }
  RefuseToStart(reason);
}

void PlatformExit(int code) {
  code = EndingExitCode(code);
  DosDropReplacements();
  EventLogExit(code);
  if (HostHardwareUp) {
    HostHardwareUp = false;
    HardwareShutdown();
  }
  ConsoleRestore();
  std::fflush(nullptr);
  _exit(code);
}
