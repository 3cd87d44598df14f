// The host clock: local time of day with hundredths, and the wait calls.
// Every wait is one ppoll(2) on the console and the hardware model's lines,
// after which the model is serviced, so interrupts keep flowing while the
// door waits and a waiting door costs no measurable CPU. No threads.
#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/Clock.h"
#include "platform/NodeLock.h"
#include "platform/Process.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/host/HostMachine.h"
#include "platform/host/LineBuffers.h"

namespace {

constexpr int kMaxPollFds = 32;
constexpr uint64_t kRelaxUs = 100;  // one pass of a busy-wait loop
// A wait that finds the model ready to move its next byte at once runs the
// pass without a system call: no poll, no console write, and the lines hold
// their output (see LineBuffers::holding). The descriptors are still looked
// at at least this often, so keys and a hang-up are seen during a long
// stream, and everything held is written at the first wait that would sleep.
constexpr uint64_t kLookEveryUs = 1000;
uint64_t lastLookUs = 0;
// An input poll pass that found no key sleeps until a key or the line wakes
// it, or for a few milliseconds; while nothing at all happens the bound
// doubles up to kIdleMaxUs. Each wake-up costs tens of microseconds on a
// virtual machine, so a door waiting at a prompt for minutes stays far
// below a twentieth of a CPU second a minute, and any input still ends the
// sleep at once.
constexpr uint64_t kIdleMinUs = 5000;
constexpr uint64_t kIdleMaxUs = 200000;
uint64_t idleUs = kIdleMinUs;

uint64_t MonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

struct tm LocalNow(long* nanoseconds) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local = {};
  localtime_r(&ts.tv_sec, &local);
  if (nanoseconds) *nanoseconds = ts.tv_nsec;
  return local;
}

// Waits at most maxUs for the console or a line to have something, then
// lets the console and the model take it. True when something was there.
bool Wait(uint64_t maxUs) {
  struct pollfd fds[kMaxPollFds];
  int n = 0;
  const int consoleFd = ConsoleInputFd();
  if (consoleFd >= 0) fds[n++] = {consoleFd, POLLIN, 0};
  // A hang-up request wakes the wait; the door then finds no carrier.
  if (HangUpWakeFd() >= 0) fds[n++] = {HangUpWakeFd(), POLLIN, 0};
  int modelMs = static_cast<int>((maxUs + 999) / 1000);
  const int modelFirst = n;
  if (HostHardwareUp) n += HardwarePollFds(fds + n, kMaxPollFds - n, &modelMs);
  uint64_t us = std::min<uint64_t>(maxUs, uint64_t(std::max(modelMs, 0)) * 1000);
  // The node lock's path is looked at between waits (NodeLockKeep).
  if (!NodeLockDir().empty()) us = std::min<uint64_t>(us, uint64_t{kNodeLockLookEveryMs} * 1000);
  if (us == 0 && HostHardwareUp) {
    const uint64_t now = MonotonicUs();
    if (now - lastLookUs < kLookEveryUs) {
      LineBuffers::holding = true;
      HardwareService();
      LineBuffers::holding = false;
      return true;
    }
  }
  ConsoleFlush();
  NodeLockKeep();
  if (us > 0 && HostHardwareUp) {
    // What the lines hold goes out now; the descriptors are looked at
    // again, so a line whose output is all written waits for input alone.
    HardwareWriteLines();
    int ignored = modelMs;
    n = modelFirst + HardwarePollFds(fds + modelFirst, kMaxPollFds - modelFirst, &ignored);
  }
  struct timespec timeout = {static_cast<time_t>(us / 1000000),
                             static_cast<long>(us % 1000000) * 1000};
  int ready = ppoll(fds, static_cast<nfds_t>(n), &timeout, nullptr);
  lastLookUs = MonotonicUs();
  if (consoleFd >= 0) {
    if (ready > 0 && fds[0].revents != 0) ConsoleTakeInput();
    ConsoleInputLooked();
  }
  if (HostHardwareUp) {
    if (ready > 0) HardwarePolled(fds + modelFirst, n - modelFirst);
    HardwareService();
  }
  return ready > 0 || us < maxUs;
}

}  // namespace

TimeOfDay GetTimeOfDay() {
  long ns = 0;
  struct tm local = LocalNow(&ns);
  TimeOfDay t;
  t.hour = static_cast<uint16_t>(local.tm_hour);
  t.minute = static_cast<uint16_t>(local.tm_min);
  t.second =
      static_cast<uint16_t>(std::min(local.tm_sec, 59));  // a leap second stays in its minute
  t.hundredths = static_cast<uint16_t>(ns / 10000000);
  return t;
}

DosDate GetDate() {
  struct tm local = LocalNow(nullptr);
  DosDate date;
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.day = static_cast<uint8_t>(local.tm_mday);
  date.weekday = static_cast<uint8_t>(local.tm_wday);
  return date;
}

void Delay(unsigned ms) {
  idleUs = kIdleMinUs;
  const uint64_t end = MonotonicUs() + uint64_t(ms) * 1000;
  for (uint64_t now = MonotonicUs(); now < end; now = MonotonicUs()) Wait(end - now);
}

void Relax() {
  idleUs = kIdleMinUs;
  Wait(kRelaxUs);
}

void IdleYield(uint32_t dueMs) {
  if (dueMs != kNothingDue) {
    // The door says when it next has something to do: nothing else will
    // change what it does before then but what wakes the wait.
    idleUs = kIdleMinUs;
    Wait(std::max<uint64_t>(dueMs, 1) * 1000);
    return;
  }
  if (Wait(idleUs)) {
    idleUs = kIdleMinUs;
  } else {
    idleUs = std::min(idleUs * 2, kIdleMaxUs);
  }
}
