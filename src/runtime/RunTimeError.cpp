#include "runtime/RunTimeError.h"

#include <string>

#include "base/BoundedText.h"
#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/dos/DosFiles.h"
#include "runtime/Ending.h"

namespace {

void (*errorTrap)(int code, const std::string& report) = nullptr;

// Ends the door with the report: the console's line, and the line for stderr
// and the event log, which may say more.
[[noreturn]] void Report(int code, std::string_view location, std::string_view plainLocation) {
  if (errorTrap) {
    errorTrap(code,
              "Runtime error " + std::to_string(code) + " at " + std::string(plainLocation) + ".");
  }
  RunReleaseHook();

  Text255 report = "Runtime error ";
  report += DecimalText(code);
  report += " at ";
  std::string plain(report.View());
  report += location;
  report += ".";
  plain += plainLocation;
  plain += ".";
  ConsoleNormal();
  ConsoleLineEnd();
  ConsoleReport(report, plain);
  LogEvent("run-time error: " + plain);
  EventLogEnding("run-time error " + std::string(DecimalText(code).View()));
  // A fault of the machine is told with its cause and folder, so that the
  // sysop looks at the file server or the disk, not for a missing file.
  if (code == kDosDriveNotReady || code == kDosHardwareFailure) {
    const std::string cause = DosFaultText();
    if (!cause.empty()) {
      ConsoleReport(cause + ".");
      LogEvent(cause);
    }
  }
  // What the door still owes the BBS comes after the report, so that the
  // report stands even when that write fails too (it then has its own).
  EndDoor(code);
}

std::string Location(std::string_view routine, std::string_view what) {
  std::string location(routine);
  if (!what.empty()) location += " (" + std::string(what) + ")";
  return location;
}

}  // namespace

void SetRunTimeErrorTrap(void (*trap)(int code, const std::string& report)) { errorTrap = trap; }

// Releases what the lower layers hold (the driver gives back every open
// port: the interrupt vector and the controller's mask as the door found
// them, DTR up so the caller keeps the line), then reports on the local
// screen, settles what the door owes before it ends, and ends. A failure
// while releasing cannot come back here for ever: the hook runs once.
[[noreturn]] void RunTimeError(int code, std::string_view location) {
  Report(code, location, location);
}

[[noreturn]] void RunTimeErrorAt(int code, std::string_view routine, std::string_view what) {
  const std::string location = Location(routine, what);
  RunTimeError(code, location);
}

[[noreturn]] void RunTimeErrorAtPath(int code, std::string_view routine, std::string_view path) {
  const std::string location = Location(routine, path);
  const std::string host = path.empty() ? std::string() : DosHostPathNamed(path);
  std::string plain = location;
  if (!host.empty()) {
    plain = std::string(routine) + " (" + std::string(path) + ", on Linux " + host + ")";
  }
  Report(code, location, plain);
}
