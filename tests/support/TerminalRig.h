#pragma once
// A small rig for running the terminal routines alone on the sim machine: an
// entry brings the machine up, sets the caller's line as the test asks and
// opens the port as the start-up does, then runs the routine under test.
#include <cstdint>
#include <string>

#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/sim/Sim.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "support/Scenario.h"
#include "terminal/Output.h"

struct CallerLine {
  uint8_t port = 1;
  bool ansi = true;
  bool dte = true;
  bool block = true;
};

// Set by the test before RunScenario; the child sees it after the fork.
inline CallerLine gLine;

inline void BringUpLine() {
  PlatformStart();
  ComInit();
  ModemLineInit();
  ConsoleNormal();
  Config.BbsDir = "C:\\BBS";
  Config.DoorDir = "C:\\DOOR";
  Session.PortNumber = gLine.port;
  Session.BaudRate = gLine.port == 0 ? 0 : 9600;
  Session.AnsiOn = gLine.ansi;
  Session.DteFlag = gLine.dte;
  Session.BlockOutput = gLine.block;
  MarkLineStart();
  ComOpen(Session.PortNumber, Session.BaudRate, 0, 8, 1, 4096, 4096);
}

// Notes a value on the local console for the test to read back.
inline void Note(const std::string& text) { ConsoleWrite("[" + text + "]"); }

inline const char* kOldCallersLog = "Earlier caller\r\n";

// A door directory and a caller log to append to.
inline Scenario RigScenario() {
  Scenario s;
  s.files["BBS/Callers.log"] = kOldCallersLog;
  s.files["DOOR/"] = "";
  return s;
}

inline const std::string kTimeoutLine =
    "         Corvane terminated because of no responce from caller.\r\n";
inline const std::string kCarrierLine = "        Caller Dropped Carrier While using Corvane\r\n";
