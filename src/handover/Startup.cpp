#include "handover/Startup.h"

#include <string>

#include "handover/CallerLedger.h"
#include "handover/DoorInfo.h"
#include "handover/Screens.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"
#include "platform/dos/DosFiles.h"
#include "runtime/Ending.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/DoorDirs.h"
#include "session/SessionState.h"
#include "terminal/Input.h"

namespace {
constexpr uint16_t kRingSize = 4096;
}

void StartSession() {
  PlatformStart();
  // The start directory is this door's alone now (its node lock is held):
  // a replacement that a door killed half-way left there is nobody's.
  DosRemoveLeftReplacements(
      ".", {"SFDOORS.DAT", "SFMAIN.DAT", "SFMESS.DAT", "SFFILE.DAT", "Corfile.dat", "Corbim.log"});
  ComInit();
  ModemLineInit();
  ConsoleNormal();

  // Corvane.cfg comes first: its last line chooses the door information file.
  ReadDoorConfig();
  ReadDoorInfo();
  EventLogCaller(Session.UserName);
  TakeLedgerCounts();
  CheckDoorDirectories();
  if (Session.PortNumber != 0) ApplyOpenRate();
  OpenCallerPort();
  RecordSessionStart();
  LogStart();
}

// The event log's first line of a session: which line, at what speed.
void LogStart() {
  if (!EventLogOn()) return;
  if (Session.PortNumber == 0) {
    LogEvent("start: local session");
    return;
  }
  std::string event = "start: COM" + std::to_string(Session.PortNumber);
  for (const ComSetting& com : Machine().coms) {
    if (com.port == Session.PortNumber) event += " (" + com.value + ")";
  }
  event += " at " + std::to_string(Session.BaudRate) + " bps";
  LogEvent(event);
}

// The directories of Corvane.cfg are visited once before the caller is let
// in, so that a missing one ends the door with its error now, not after the
// caller has transferred a file that could then not be listed or logged.
// DoorDir is looked for from the start directory, the others from DoorDir,
// as the door goes to them later; the door then goes back where it started,
// where its files are read. Each directory is looked at once: the walks
// back to DoorDir and to the start directory take what the first walks found.
void CheckDoorDirectories() {
  constexpr std::string_view kRoutine = "CheckDoorDirectories";
  DosRememberDirectories(true);
  ChangeToDir(Config.DoorDir, kRoutine);
  ChangeToDir(Config.BbsDir, kRoutine);
  ChangeToDoorDir(kRoutine);
  ChangeToDir(Config.UploadListDir, kRoutine);
  ChangeToDoorDir(kRoutine);
  ChangeToDir(Session.DoorInfo.Dir, kRoutine);
  DosRememberDirectories(false);
}

// Port 0 is opened too: the driver then stands for the local console alone.
void OpenCallerPort() {
  ComOpen(Session.PortNumber, Session.BaudRate, 0, 8, 1, kRingSize, kRingSize);
}

// Without a DTE-locked line the port runs at the BBS's configured rate.
void ApplyOpenRate() {
  if (!Session.DteFlag) Session.BaudRate = Session.OpenRate;
}

void RecordSessionStart() { Session.SessionStart = GetTimeOfDay(); }

// The caller goes back to the BBS still connected: DTR stays up.
[[noreturn]] void ReturnToBbs() {
  EventLogEnding("returned to the BBS");
  GoodbyeScreen();
  ComFlushRx(Session.PortNumber);
  ComClose(Session.PortNumber, false);
  EndDoor(0);
}
