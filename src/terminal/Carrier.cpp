// The caller's carrier, watched by every wait for a key and every wait on
// the line: a caller who hangs up, or a hang-up the machine was asked for,
// ends the door where it is.
#include "terminal/Carrier.h"

#include <string_view>

#include "base/BoundedText.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/Process.h"
#include "runtime/Ending.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"

namespace {
constexpr std::string_view kEightBlanks = "        ";

// The event log's reason for an ending as a lost carrier: a hang-up asked
// for by a signal ends the same way but is told as what it was.
std::string_view CarrierEndingReason() {
  return HangUpRequested() ? "hang-up asked for by a signal" : "caller dropped carrier";
}
}  // namespace

// A hang-up the machine was asked for (SIGTERM and its kin on the host)
// ends the door here as a lost carrier does, in a local session too.
void CheckCarrier() {
  if (!HangUpRequested() && (Session.PortNumber == 0 || ComCarrier(Session.PortNumber))) return;
  EventLogEnding(CarrierEndingReason());
  RunEndingDuty();
  Text255 line = kEightBlanks;
  line += "Caller Dropped Carrier While using Corvane";
  AppendCallersLog(line, 70);
  CarrierLostEnding();
}

[[noreturn]] void CarrierLostEnding() {
  EventLogEnding(CarrierEndingReason());
  RunEndingDuty();
  ConsoleWrite("NO CARRIER, DOOR TERMINATED");
  ConsoleLineEnd();
  ConsoleTone(330, 200);
  ConsoleLineEnd();
  ComClose(Session.PortNumber, false);
  EndDoor(0);
}
