#include "runtime/RunTimeError.h"

#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "platform/Process.h"
#include "base/BoundedText.h"
#include "base/Numbers.h"
#include "runtime/Ending.h"

// Releases what the lower layers hold (the driver gives back every open
// port: the interrupt vector and the controller's mask as the door found
// them, DTR up so the caller keeps the line), then reports on the local
// screen, settles what the door owes before it ends, and ends. A failure
// while releasing cannot come back here for ever: the hook runs once.
[[noreturn]] void RunTimeError(int code, std::string_view location) {
  RunReleaseHook();

  Text255 report = "Runtime error ";
  report += DecimalText(code);
  report += " at ";
  report += location;
  report += ".";
  ConsoleNormal();
  ConsoleLineEnd();
  ConsoleReport(report);
  // A fault of the machine is told with its cause and folder, so that the
  // sysop looks at the file server or the disk, not for a missing file.
  if (code == kDosDriveNotReady || code == kDosHardwareFailure) {
    const std::string cause = DosFaultText();
    if (!cause.empty()) ConsoleReport(cause + ".");
  }
  // What the door still owes the BBS comes after the report, so that the
  // report stands even when that write fails too (it then has its own).
  RunEndingDuty();
  PlatformExit(code);
}

[[noreturn]] void RunTimeErrorAt(int code, std::string_view routine, std::string_view what) {
  Text255 location = routine;
  if (!what.empty()) {
    location += " (";
    location += what;
    location += ")";
  }
  RunTimeError(code, location);
}
