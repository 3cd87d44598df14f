#include "terminal/Input.h"

#include <string_view>
#include "platform/EventLog.h"
#include "platform/Clock.h"
#include "platform/Console.h"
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
  PlatformExit(0);
}

// The caller's byte is looked at first and the local keyboard only when the
// ring is empty, so a local key of the same pass stays for the next wait.
// Keys that came before a hang-up are still taken.
uint8_t WaitForKey(bool report) {
  Session.IdleStart = GetTimeOfDay();
  for (;;) {
    if (report) {
      IdleCheckReport();
      if (Session.ReportedToSysop) return 0;
    } else {
      IdleCheck();
    }
    if (Session.PortNumber != 0 && ComRxCount(Session.PortNumber) != 0) {
      return ComGetByte(Session.PortNumber);
    }
    // An extended key comes as 0 (no key) and then its scan code.
    if (ConsoleKeyWaiting()) {
      const uint8_t key = ConsoleReadKey();
      if (key != 0) return key;
    }
    // A caller who hangs up at a prompt ends the door now, not when the
    // watchdog bites three minutes later; so does a hang-up the machine
    // was asked for, in a local session too.
    CheckCarrier();
    IdleYield();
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

// A hang-up the machine was asked for (SIGTERM and its kin on the host)
// ends the door here as a lost carrier does, in a local session too.
void CheckCarrier() {
  if (!HangUpRequested() && (Session.PortNumber == 0 || ComCarrier(Session.PortNumber))) return;
  EventLogEnding(HangUpRequested() ? "hang-up asked for by a signal" : "caller dropped carrier");
  RunEndingDuty();
  Text255 line = kEightBlanks;
  line += "Caller Dropped Carrier While using Corvane";
  AppendCallersLog(line, 70);
  CarrierLostEnding();
}

[[noreturn]] void CarrierLostEnding() {
  EventLogEnding("caller dropped carrier");
  RunEndingDuty();
  ConsoleWrite("NO CARRIER, DOOR TERMINATED");
  ConsoleLineEnd();
  ConsoleTone(330, 200);
  ConsoleLineEnd();
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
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
