// Bringing the host machine up over Machine.cfg, and ending the process
// with the console and the lines put back in order.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/DosFiles.h"
#include "platform/HardwareModel.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"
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
}  // namespace

void PlatformStart() {
  KeepStandardDescriptors();
  HangUpSignalsInstall();
  // The time zone is read here, once, before the session's buffers are
  // taken, rather than at the first clock reading with the lines open.
  tzset();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) RefuseToStart("the start directory cannot be found");
  MachineConfig config;
  std::string error;
  if (!LoadMachineConfig(cwd, &config, &error)) RefuseToStart(error);
  SetMachine(config);
  if (!DosFilesInit(config, &error)) RefuseToStart(error);
  ConsoleStart(config.consoleCp437);
  // A caller who hangs up on a socket line, or a sysop's screen that goes
  // away, must show up as a failed write (a lost carrier), not end the door.
  signal(SIGPIPE, SIG_IGN);
  if (!HardwareInit(config, &error)) RefuseToStart(error);
  HostHardwareUp = true;
}

void HostMachineFault(const std::string& reason) {
  if (HostHardwareUp) {
    HostHardwareUp = false;
    HardwareShutdown();
  }
  RefuseToStart(reason);
}

void PlatformExit(int code) {
  code = EndingExitCode(code);
  DosDropReplacements();
  if (HostHardwareUp) {
    HostHardwareUp = false;
    HardwareShutdown();
  }
  ConsoleRestore();
  std::fflush(nullptr);
  _exit(code);
}
