#pragma once
// Date and time of day, delays, and the two kinds of waiting pass.
// Defined in platform/host/Clock.cpp (Linux) and platform/sim/SimClock.cpp (the
// tests' machine); PackDosDateTime, the same for both, in platform/dos/DosClock.cpp.
#include <cstdint>

struct TimeOfDay {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct DosDate {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1;
  uint8_t weekday = 0;  // 0 = Sunday
};

TimeOfDay GetTimeOfDay();
DosDate GetDate();

// DOS packed date-and-time: date in the high 16 bits, time in the low 16 bits.
uint32_t PackDosDateTime(const DosDate& date, const TimeOfDay& time);

void Delay(unsigned ms);

// One pass of a busy-wait loop (a wait on a ring, a clear-to-send wait):
// lets the machine deliver interrupts and move bytes; costs almost no CPU.
void Relax();

// An input poll pass that found no key: gives up the time slice. dueMs is
// how long until the waiting door has something to do of its own (its
// watchdog bites); the host sleeps on the console and the lines until a key,
// a hang-up or the line's own next look comes, and at most that long.
// Without it the host sleeps a few milliseconds, longer while nothing
// happens. The sim moves its virtual clock on.
constexpr uint32_t kNothingDue = UINT32_MAX;
void IdleYield(uint32_t dueMs = kNothingDue);
