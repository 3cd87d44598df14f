#pragma once
// The input poll of both keyboards, the inactivity watchdog and the carrier watch.
#include <cstdint>
#include "platform/Clock.h"

// Elapsed times are counted in whole hundredths of a second, so that exactly
// three minutes is 18,000 and never 17,999.
int32_t ElapsedHundredths(const TimeOfDay& start, const TimeOfDay& end);
double ElapsedSeconds(const TimeOfDay& start, const TimeOfDay& end);
void IdleCheck();
void IdleCheckReport();
void ReportToSysop();
[[noreturn]] void TimeoutEnding();

// One wait for a key from either side: sets IdleStart, polls with IdleCheck
// (or IdleCheckReport with report true) until a key came. With report true
// the wait also ends, returning 0, once the caller has been reported.
uint8_t WaitForKey(bool report = false);

// Backspace (8), or the Delete byte (127) that the Backspace key of most
// of today's terminals sends: the prompts that edit take either.
inline bool IsBackspaceKey(uint8_t key) { return key == 8 || key == 127; }

void PromptEnter();
void WaitForEnter();
void LocalKeyWait();
void CheckCarrier();
[[noreturn]] void CarrierLostEnding();

int32_t PackedNow();
int32_t DeadlineIn(uint16_t n);
bool BeforeDeadline(int32_t deadline);
