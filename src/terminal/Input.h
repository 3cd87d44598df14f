#pragma once
// The input poll of both keyboards and the inactivity watchdog; the carrier
// watch (terminal/Carrier.h) comes with it for the callers of both.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "base/BoundedText.h"
#include "platform/Clock.h"
#include "terminal/Carrier.h"  // the waits for a key watch the carrier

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

// The same wait at the menus, where one key acts: a caller's escape
// sequence is read whole (its bytes may come one by one, as on a serial or
// a relayed line, each within the same short gap as at the text prompts)
// and is the one key ESC, which no menu offers, so that none of its letters
// ever acts as a menu key.
uint8_t WaitForMenuKey();

// A line typed at a prompt that takes text (the upload description, the
// names of downloads). Keys 32 to 126 are echoed and kept, up to max of
// them (past that they are echoed only); Backspace and Delete take the last
// one back; arrow, editing and function keys are no keys; other keys are
// dropped, and the first letter outside ASCII (128 and up) dropped at one
// prompt is told to the caller on a line of its own, after which what he
// typed is shown again. Enter ends the line. The carrier is checked before
// each key and the caller's type-ahead dropped.
struct TypedLinePrompt {
  std::size_t max = 0;
  // The text the prompt starts with, replaced by the first key typed ("~"
  // at the description prompt; empty for none, where Backspace on the empty
  // line only rings the bell).
  std::string_view placeholder;
  std::size_t column = 0;  // the caller's column the line starts at
  uint8_t echoColor = 0;   // the colour what is typed is shown in
  bool report = false;     // a silent caller is reported, not ended
};
// False when the caller was reported for his silence (with report set):
// the line is then not to be taken.
bool ReadTypedLine(const TypedLinePrompt& prompt, Text255* typed);

// The console's next key when one is waiting (false when none is): an
// extended key gives its scan code with *extended set.
bool TakeConsoleKey(uint8_t* key, bool* extended);

// Backspace (8), or the Delete byte (127) that the Backspace key of most
// of today's terminals sends: the prompts that edit take either.
inline bool IsBackspaceKey(uint8_t key) { return key == 8 || key == 127; }

void PromptEnter();
void WaitForEnter();
void LocalKeyWait();

int32_t PackedNow();
int32_t DeadlineIn(uint16_t n);
bool BeforeDeadline(int32_t deadline);
