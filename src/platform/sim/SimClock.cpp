// The sim machine's clock: virtual microseconds from the setup's start, the
// scripted events delivered as the door waits.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/sim/SimMachine.h"

namespace {

constexpr uint64_t kUsPerSecond = 1000000;
constexpr uint64_t kUsPerDay = 86400 * kUsPerSecond;
// A door that waits this long with nothing scripted is stuck in a loop.
constexpr uint64_t kStallUs = kUsPerDay;

uint64_t nowUs = 0;
uint64_t lastEventUs = 0;
uint64_t startOfDayUs = 0;
DosDate startDate;
std::vector<SimEvent> events;
std::size_t nextEvent = 0;

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[(month - 1) % 12];
}

void NextDay(DosDate* date) {
  date->weekday = static_cast<uint8_t>((date->weekday + 1) % 7);
  if (date->day < DaysInMonth(date->year, date->month)) {
    ++date->day;
    return;
  }
  date->day = 1;
  if (date->month < 12) {
    ++date->month;
    return;
  }
  date->month = 1;
  ++date->year;
}

void Deliver(const SimEvent& event) {
  switch (event.kind) {
    case SimEvent::kLocalKeys: SimKeyboardType(event.bytes); break;
    case SimEvent::kCallerBytes: SimLineDeliver(event.bytes); break;
    case SimEvent::kCarrierDown: SimLineSetCarrier(false); break;
    case SimEvent::kCarrierUp: SimLineSetCarrier(true); break;
    case SimEvent::kCtsDown: SimLineSetCts(false); break;
    case SimEvent::kCtsUp: SimLineSetCts(true); break;
    case SimEvent::kHoldOutput: SimLineHoldOutput(true); break;
    case SimEvent::kReleaseOutput: SimLineHoldOutput(false); break;
    case SimEvent::kVolumeGone: SimStartVolumeOutage(ENOTCONN, -1); break;
  }
}

// Delivers the events that are due, in script order: an event that waits
// for an input poll holds back the ones behind it.
void DeliverDue(bool inputPoll) {
  while (nextEvent < events.size()) {
    const SimEvent& event = events[nextEvent];
    if (!inputPoll && !event.anyTime) return;
    if (nowUs < lastEventUs + uint64_t{event.afterMs} * 1000) return;
    lastEventUs = nowUs;
    ++nextEvent;
    Deliver(event);
  }
}

void CheckStall() {
  if (nowUs - lastEventUs < kStallUs) return;
  std::fprintf(stderr,
               "sim: 24 virtual hours passed without a scripted event (%zu of %zu delivered); "
               "the door is stuck waiting\n",
               nextEvent, events.size());
  SimFinish(kSimExitStalled);
}

// One step of virtual time inside a wait call: the events that are due
// happen first, then the hardware runs. At an input poll pass it runs until
// the UARTs take no more of what the caller sent, so bytes delivered there
// are in the receive ring when the pass returns.
void Pass(uint64_t us, bool inputPoll) {
  nowUs += us;
  DeliverDue(inputPoll);
  if (SimHardwareUp) {
    HardwareService();
    for (std::size_t waiting = SimLineWaiting(); inputPoll && waiting > 0;) {
      HardwareService();
      std::size_t left = SimLineWaiting();
      if (left == waiting) break;
      waiting = left;
    }
  }
  CheckStall();
}

}  // namespace

void SimClockStart(const SimSetup& setup) {
  nowUs = 0;
  lastEventUs = 0;
  const TimeOfDay& t = setup.startTime;
  startOfDayUs = ((uint64_t{t.hour} * 60 + t.minute) * 60 + t.second) * kUsPerSecond +
                 uint64_t{t.hundredths} * 10000;
  startDate = setup.startDate;
  events = setup.events;
  nextEvent = 0;
}

uint64_t SimNowUs() { return nowUs; }
uint64_t SimNowMs() { return nowUs / 1000; }

TimeOfDay GetTimeOfDay() {
  uint64_t us = (startOfDayUs + nowUs) % kUsPerDay;
  TimeOfDay t;
  t.hundredths = static_cast<uint16_t>(us / 10000 % 100);
  uint64_t seconds = us / kUsPerSecond;
  t.second = static_cast<uint16_t>(seconds % 60);
  t.minute = static_cast<uint16_t>(seconds / 60 % 60);
  t.hour = static_cast<uint16_t>(seconds / 3600);
  return t;
}

DosDate GetDate() {
  DosDate date = startDate;
  for (uint64_t days = (startOfDayUs + nowUs) / kUsPerDay; days > 0; --days) NextDay(&date);
  return date;
}

// Delay moves time on a millisecond at a time so that the hardware model
// shifts bytes as it would during the wait.
void Delay(unsigned ms) {
  for (unsigned i = 0; i < ms; ++i) Pass(1000, false);
}

void Relax() { Pass(1, false); }

// The sim's passes keep their length whatever is due, so a script's timing
// reads the same.
void IdleYield(uint32_t) { Pass(10000, true); }
