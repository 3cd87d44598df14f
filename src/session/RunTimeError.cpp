#include "session/RunTimeError.h"

#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/BoundedText.h"
#include "session/Numbers.h"
#include "terminal/Input.h"

// Releases every port that is still open, so that the interrupt vector and
// the controller's mask are back as the door found them and the caller keeps
// the line (DTR stays up), then reports on the local screen, settles what
// the door owes before it ends, and ends.
[[noreturn]] void RunTimeError(int code, std::string_view location) {
  // A failure while releasing a port must not come back here for ever.
  static bool releasing = false;
  if (!releasing) {
    releasing = true;
    for (int port = 0; port < kComPortCount; ++port) {
      if (ComPorts[port] != nullptr) ComClose(static_cast<uint8_t>(port), false);
    }
  }

  Text255 report = "Runtime error ";
  report += DecimalText(code);
  report += " at ";
  report += location;
  report += ".";
  ConsoleNormal();
  ConsoleLineEnd();
  ConsoleReport(report);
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
