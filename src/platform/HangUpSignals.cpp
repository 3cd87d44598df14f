// SIGTERM, SIGHUP and SIGINT as a hang-up the machine is asked for. The
// door runs one thread and takes its interrupts at defined points, so the
// handler does no more than note the signal and wake the waits; the door
// then meets a line without carrier where it next looks, and ends there as
// after a lost carrier, with everything that ending does.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/Process.h"

namespace {

volatile sig_atomic_t hangUpSignal = 0;
int wakeFds[2] = {-1, -1};

void OnHangUpSignal(int signal) {
  if (hangUpSignal == 0) hangUpSignal = signal;
  const int saved = errno;
  const char byte = 0;
  ssize_t ignored = write(wakeFds[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

void HangUpSignalsInstall() {
  if (wakeFds[0] < 0 && pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds[0] = wakeFds[1] = -1;
  struct sigaction action = {};
  action.sa_handler = OnHangUpSignal;
  sigemptyset(&action.sa_mask);
  // File operations go on as if nothing came; the waits (poll) still
  // return at once, and they also watch the wake-up descriptor.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

void HangUpSignalsToDefault() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

bool HangUpRequested() { return hangUpSignal != 0; }

int HangUpSignal() { return hangUpSignal; }

int HangUpWakeFd() { return hangUpSignal != 0 ? -1 : wakeFds[0]; }

int EndingExitCode(int code) { return code == 0 && hangUpSignal != 0 ? 128 + hangUpSignal : code; }
