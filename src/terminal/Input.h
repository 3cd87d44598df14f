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
// the wait also ends, returning 0, once the caller has been reported. An
// extended key of the console (0, then its scan code) is no key: the wait
// goes on.
uint8_t WaitForKey(bool report = false);

// The same wait at the prompts where text is typed. An escape sequence the
// caller's terminal sends for an arrow, editing or function key is read
// whole as one key: Delete (ESC "[3~") is Backspace (8), every other one is
// no key. An ESC with nothing after it is the Esc key. The console's Delete
// is Backspace too, its other extended keys no keys.
uint8_t WaitForTextKey(bool report = false);

// The console's next key when one is waiting (false when none is): an
// extended key gives its scan code with *extended set.
bool TakeConsoleKey(uint8_t* key, bool* extended);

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
