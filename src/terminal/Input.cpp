#include "terminal/Input.h"

#include <algorithm>
#include <string_view>
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ConsoleCodec.h"
#include "platform/EventLog.h"
#include "platform/Process.h"
#include "runtime/Ending.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Output.h"

namespace {

constexpr int32_t kHundredthsPerDay = 86400 * 100;
constexpr int32_t kWatchdogMinutes = 3;
constexpr uint16_t kLocalMenuSteps = 50;
constexpr std::string_view kEightBlanks = "        ";
constexpr std::string_view kWakeUp = "Hey, Wake up, no keys have been pressed for two minutes.";
constexpr std::string_view kReported = " Your being reported to the Sysop.";

// The rest of an escape sequence follows its ESC within this long, at any
// line speed the door runs at.
constexpr int32_t kSequenceGapHundredths = 30;
// Parameter bytes taken at most: a stream of them is no key of a terminal.
// A terminal's answer to a request for its Device Attributes
// (ESC "[?64;1;2;6;9;15;16;17;18;21;22;28c") is the longest a terminal sends
// unasked; the first kKeptParameters of them are looked at.
constexpr std::size_t kLongestSequence = 64;
constexpr std::size_t kKeptParameters = 16;

// The console gave the 0 of an extended key: its next key is a scan code.
bool scanCodeNext = false;

constexpr uint8_t kEscape = 27;

enum class KeyFrom { kNone, kCaller, kConsole, kExtended };

int32_t Hundredths(const TimeOfDay& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

// Whole minutes left before the watchdog bites, counted from IdleStart; a
// wait that began before midnight goes on counting after it.
int32_t WatchdogMinutesLeft() {
  int32_t elapsed = ElapsedHundredths(Session.IdleStart, GetTimeOfDay());
  if (elapsed < 0) elapsed += kHundredthsPerDay;
  const int32_t seconds = elapsed / 100;
  return kWatchdogMinutes - seconds / 60;
}

// Milliseconds until WatchdogMinutesLeft reaches 0, and so until the wait
// at a prompt has something to do of its own.
uint32_t WatchdogDueMs() {
  int32_t elapsed = ElapsedHundredths(Session.IdleStart, GetTimeOfDay());
  if (elapsed < 0) elapsed += kHundredthsPerDay;
  const int32_t left = kWatchdogMinutes * 60 * 100 - elapsed;
  return left > 0 ? static_cast<uint32_t>(left) * 10 : 0;
}

}  // namespace

int32_t ElapsedHundredths(const TimeOfDay& start, const TimeOfDay& end) {
  return Hundredths(end) - Hundredths(start);
}

double ElapsedSeconds(const TimeOfDay& start, const TimeOfDay& end) {
  return ElapsedHundredths(start, end) / 100.0;
}

void IdleCheck() {
  if (WatchdogMinutesLeft() <= 0) TimeoutEnding();
}

void IdleCheckReport() {
  if (WatchdogMinutesLeft() <= 0) ReportToSysop();
}

void ReportToSysop() {
  Session.ReportedToSysop = true;
  for (int i = 0; i < 3; ++i) SendCharToCaller(screen::kBell);
  screen::Piece(Pc::Red, PadRight(kReported, 80), kReported);
  ConsoleLineEnd();
}

[[noreturn]] void TimeoutEnding() {
  EventLogEnding("no response from caller");
  RunEndingDuty();
  SendToCaller(kBlankLine);
  ConsoleWrite(kBlankLine);
  ConsoleLineEnd();
  SendToCaller("|");

  SetLocalColor(Pc::White);
  SendToCaller("\x07");
  ConsoleLineEnd();
  ConsoleWrite(kWakeUp);
  ConsoleLineEnd();

  SendToCaller(kBlankLine);
  screen::CallerColor(Pc::White);
  SendToCaller(kBlankLine);
  SendToCaller(PadRight(kWakeUp, 80));
  SendToCaller(kBlankLine);
  ConsoleLineEnd();

  SetLocalColor(Pc::LightRed);
  for (int i = 0; i < 3; ++i) ConsoleWriteChar(static_cast<char>(screen::kBell));
  ConsoleWrite("Returning to Spirfire");
  ConsoleLineEnd();

  screen::CallerColor(Pc::LightRed);
  for (int i = 0; i < 3; ++i) SendCharToCaller(screen::kBell);
  SendToCaller("Returning to Spitfire");

  // The port goes first, so the caller is back with the BBS even if the
  // caller log cannot be written.
  ComClose(Session.PortNumber, false);
  Text255 line = kEightBlanks;
  line += " Corvane terminated because of no responce from caller.";
  AppendCallersLog(line, 70);
  EndDoor(0);
}

namespace {

// One wait as WaitForKey has it, telling where the key came from: the
// caller's byte is looked at first and the local keyboard only when the
// ring is empty, so a local key of the same pass stays for the next wait.
// Keys that came before a hang-up are still taken.
uint8_t PollForKey(bool report, KeyFrom* from) {
  Session.IdleStart = GetTimeOfDay();
  for (;;) {
    *from = KeyFrom::kNone;
    if (report) {
      IdleCheckReport();
      if (Session.ReportedToSysop) return 0;
    } else {
      IdleCheck();
    }
    if (Session.PortNumber != 0 && ComRxCount(Session.PortNumber) != 0) {
      *from = KeyFrom::kCaller;
      return ComGetByte(Session.PortNumber);
    }
    uint8_t key;
    bool extended;
    if (TakeConsoleKey(&key, &extended)) {
      *from = extended ? KeyFrom::kExtended : KeyFrom::kConsole;
      return key;
    }
    // A caller who hangs up at a prompt ends the door now, not when the
    // watchdog bites three minutes later; so does a hang-up the machine
    // was asked for, in a local session too.
    CheckCarrier();
    IdleYield(WatchdogDueMs());
  }
}

// Whether a byte of the caller's is in the ring, or comes within the gap a
// terminal leaves inside one sequence. The byte stays in the ring.
bool CallerByteSoon() {
  const TimeOfDay start = GetTimeOfDay();
  for (;;) {
    if (ComRxCount(Session.PortNumber) != 0) return true;
    int32_t waited = ElapsedHundredths(start, GetTimeOfDay());
    if (waited < 0) waited += kHundredthsPerDay;
    if (waited >= kSequenceGapHundredths) return false;
    IdleYield();
  }
}

// After the caller's ESC: takes the rest of an escape sequence, ESC "[" or
// ESC "O", parameters, a final byte (and the Linux console's ESC "[[" and a
// letter for F1 to F5). False when the ESC begins none: it is the Esc key
// and what follows is a key of its own. *isDelete tells ESC "[3~".
bool TakeSequence(bool* isDelete) {
  const uint8_t port = Session.PortNumber;
  *isDelete = false;
  if (!CallerByteSoon()) return false;
  const uint8_t intro = ComPeekByte(port);
  if (intro != '[' && intro != 'O') return false;
  ComGetByte(port);
  if (intro == '[' && CallerByteSoon() && ComPeekByte(port) == '[') {
    ComGetByte(port);
    if (CallerByteSoon()) {
      const uint8_t letter = ComPeekByte(port);
      if (letter >= 'A' && letter <= 'E') ComGetByte(port);
    }
    return true;
  }
  std::size_t taken = 0;
  char params[kKeptParameters];
  while (taken < kLongestSequence && CallerByteSoon()) {
    const uint8_t b = ComPeekByte(port);
    if (b >= 0x20 && b <= 0x3F) {  // parameter and intermediate bytes
      const char c = static_cast<char>(ComGetByte(port));
      if (taken < kKeptParameters) params[taken] = c;
      ++taken;
      continue;
    }
    // The final byte ends the sequence; anything else (Enter typed after a
    // sequence cut short) is left for the next key.
    if (b >= 0x40 && b <= 0x7E) {
      ComGetByte(port);
      const std::string_view p(params, std::min(taken, kKeptParameters));
      *isDelete = intro == '[' && b == '~' && (p == "3" || p.starts_with("3;"));
    }
    break;
  }
  return true;
}

}  // namespace

bool TakeConsoleKey(uint8_t* key, bool* extended) {
  while (ConsoleKeyWaiting()) {
    const uint8_t k = ConsoleReadKey();
    if (k == 0 && !scanCodeNext) {
      scanCodeNext = true;
      continue;
    }
    *extended = scanCodeNext;
    scanCodeNext = false;
    *key = k;
    return true;
  }
  return false;
}

uint8_t WaitForKey(bool report) {
  for (;;) {
    KeyFrom from;
    const uint8_t key = PollForKey(report, &from);
    if (from != KeyFrom::kExtended) return key;
  }
}

uint8_t WaitForTextKey(bool report) {
  for (;;) {
    KeyFrom from;
    const uint8_t key = PollForKey(report, &from);
    if (from == KeyFrom::kExtended) {
      if (key == kScanDel) return screen::kBackspace;
      continue;
    }
    if (from == KeyFrom::kCaller && key == kEscape) {
      bool isDelete;
      if (TakeSequence(&isDelete)) {
        if (isDelete) return screen::kBackspace;
        continue;
      }
    }
    return key;
  }
}

uint8_t WaitForMenuKey() {
  for (;;) {
    KeyFrom from;
    const uint8_t key = PollForKey(false, &from);
    if (from == KeyFrom::kExtended) continue;
    if (from == KeyFrom::kCaller && key == kEscape) {
      bool isDelete;
      TakeSequence(&isDelete);
    }
    return key;
  }
}

namespace {

constexpr std::string_view kOnlyAscii =
    " Only plain ASCII letters are kept here, that key was left out.";

// The first letter outside ASCII dropped at a prompt: a line of its own
// says so, and what the caller typed so far is shown again below it.
void TellOnlyAscii(const TypedLinePrompt& prompt, const Text255& typed, bool placeholderShown,
                   std::size_t echoed) {
  const std::size_t at = (prompt.column + echoed) % 80;
  if (at != 0) SendToCaller(screen::Blanks(80 - at));
  ConsoleLineEnd();
  screen::Piece(Pc::Yellow, PadRight(kOnlyAscii, 80), kOnlyAscii);
  ConsoleLineEnd();
  screen::SetColor(prompt.echoColor);
  if (!placeholderShown) {
    SendDataToCaller(typed);
    ConsoleWrite(typed);
  }
}

}  // namespace

bool ReadTypedLine(const TypedLinePrompt& prompt, Text255* typed) {
  *typed = prompt.placeholder;
  // The placeholder stands until a key replaces it; a first key that is the
  // placeholder's own text is the placeholder again.
  auto showsPlaceholder = [&] {
    return !prompt.placeholder.empty() && *typed == prompt.placeholder;
  };
  bool toldAscii = false;
  // The keys that came while the note was sent are typed, not typed ahead:
  // they are read before the receive ring is emptied again.
  bool catchingUp = false;
  auto dropTypeAhead = [&] {
    if (!catchingUp) ComFlushRx(Session.PortNumber);
  };
  std::size_t echoed = 0;  // keys on the caller's line since it started
  for (;;) {
    CheckCarrier();
    if (catchingUp && ComRxCount(Session.PortNumber) == 0) catchingUp = false;
    dropTypeAhead();
    const uint8_t key = WaitForTextKey(prompt.report);
    if (prompt.report && Session.ReportedToSysop) return false;

    if (key >= 32 && key <= 126) {
      dropTypeAhead();
      SendCharToCaller(key);
      ConsoleWriteChar(static_cast<char>(key));
      ++echoed;
      if (showsPlaceholder()) typed->Clear();
      if (typed->Length() < prompt.max) *typed += static_cast<char>(key);
    } else if (IsBackspaceKey(key)) {
      if (typed->Empty() && prompt.placeholder.empty()) {
        SendCharToCaller(screen::kBell);
        continue;
      }
      if (typed->Length() == 1) {
        SendCharToCaller(screen::kBell);
      } else {
        dropTypeAhead();
      }
      ConsoleWriteChar(static_cast<char>(screen::kBackspace));
      if (!typed->Empty()) typed->Resize(typed->Length() - 1);
      SendCharToCaller(screen::kBackspace);
      if (echoed > 0) --echoed;
      Delay(50);
    } else if (key == screen::kEnter) {
      ConsoleLineEnd();
      Text255 end = kBlankLine;
      end += "|";
      SendToCaller(end);
      return true;
    } else if (key >= 128 && !toldAscii) {
      toldAscii = true;
      const bool hidden = showsPlaceholder();
      TellOnlyAscii(prompt, *typed, hidden, echoed);
      echoed = hidden ? 0 : typed->Length();
      catchingUp = true;
    }
  }
}

void PromptEnter() {
  ComFlushRx(Session.PortNumber);
  const Text255 rest = PadRight("to continue !", 65);
  screen::Pieces({{Pc::White, "Press,"}, {Pc::LightBlue, " <Enter> "}, {Pc::White, rest}});
  ComFlushRx(Session.PortNumber);
}

void WaitForEnter() {
  if (Session.PortNumber != 0) CheckCarrier();
  ComFlushRx(Session.PortNumber);
  PromptEnter();
  while (WaitForKey() != screen::kEnter) PromptEnter();
}

// The local menus wait for the sysop's key against a deadline on the packed
// clock, without reading the key.
void LocalKeyWait() {
  const int32_t deadline = DeadlineIn(kLocalMenuSteps);
  for (;;) {
    if (!BeforeDeadline(deadline)) TimeoutEnding();
    if (ConsoleKeyWaiting()) return;
    CheckCarrier();
    IdleYield();
  }
}

// The date is read on both sides of the time, so a wait begun on the stroke
// of midnight never packs yesterday's date with today's time.
int32_t PackedNow() {
  DosDate date = GetDate();
  TimeOfDay time = GetTimeOfDay();
  const DosDate after = GetDate();
  if (after.day != date.day || after.month != date.month || after.year != date.year) {
    date = after;
    time = GetTimeOfDay();
  }
  return static_cast<int32_t>(PackDosDateTime(date, time));
}

int32_t DeadlineIn(uint16_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(PackedNow()) + n);
}

bool BeforeDeadline(int32_t deadline) { return PackedNow() < deadline; }
