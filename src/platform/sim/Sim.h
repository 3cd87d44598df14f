#pragma once
// The simulated machine: virtual clock, scripted sysop keyboard, scripted
// caller line, captured screens. Tests set it up in a child process before
// they run the door's program entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/Clock.h"

struct SimEvent {
  // kHoldOutput and kReleaseOutput: the line stops taking what the UARTs
  // send, and takes it again (SimLineHoldOutput).
  enum Kind {
    kLocalKeys,
    kCallerBytes,
    kCarrierDown,
    kCarrierUp,
    kCtsDown,
    kCtsUp,
    kHoldOutput,
    kReleaseOutput,
    kVolumeGone,  // the network volume stops answering (ENOTCONN) for good
  };
  // Virtual milliseconds after the previous event. The event is delivered at
  // the first input poll pass (IdleYield) at or after that time, so a script
  // reads as "then the caller types ...". With anyTime it is delivered at
  // the first wait call of any kind (to type during output). Caller bytes
  // delivered at an input poll pass are in the receive ring when it returns
  // (as far as the UART takes them: DTR up, a free receiver); at other wait
  // calls the UART takes one byte a pass.
  uint32_t afterMs = 0;
  Kind kind = kCallerBytes;
  std::string bytes;
  bool anyTime = false;
};

// Fault injection in the file services: the Nth write (counted from 1) to a
// file whose name matches (case-insensitively) fails with the given error.
struct SimWriteFault {
  std::string fileName;  // e.g. "Callers.log"; empty matches every file
  int nthWrite = 0;      // 0 = no fault
  int dosError = 101;
  bool diskFull = false;  // a short write, as a full disk gives
  // With hostErrno set, the Nth write is where a network volume stops
  // answering instead: from then on every host call of the file services
  // fails with that errno (ENOTCONN, say) for outageMs virtual
  // milliseconds, or for the rest of the run when outageMs is negative;
  // dosError is not used.
  int hostErrno = 0;
  int outageMs = -1;
};

struct SimSetup {
  TimeOfDay startTime{12, 0, 0, 0};
  DosDate startDate{2026, 12, 22, 2};
  std::vector<SimEvent> events;
  bool carrier = true;  // the scripted line's DCD at start
  bool cts = true;
  bool dsr = true;
  std::vector<SimWriteFault> writeFaults;
  std::string captureDir;  // where the child leaves its captures on exit
  std::string rootDir;     // the host directory of drive C (the scenario root); empty: "/"
};

// Exit codes of a run that the sim ended itself.
constexpr int kSimExitEntryReturned = 99;  // the program entry returned
constexpr int kSimExitStalled = 98;        // 24 virtual hours passed with nothing scripted

// In a fuzz build only (CORVANE_FUZZ), the end of a run is thrown back to
// the caller of the program entry as this, instead of ending the process, so
// that one process can run the door on input after input.
struct SimRunEnded {
  int code;
};

// Installs the setup; called in the child before the program entry.
void SimConfigure(const SimSetup& setup);

// The setup installed by SimConfigure (the scripted line reads its DSR here).
const SimSetup& SimCurrentSetup();

// Virtual time since the sim started.
uint64_t SimNowMs();
uint64_t SimNowUs();

// The file services' fault injection, installed by SimConfigure. It also
// forgets every outage, and that the door gave up waiting for one.
void SimSetWriteFaults(const std::vector<SimWriteFault>& faults);
// A network volume stops answering now: every host call of the file
// services fails with hostErrno for ms virtual milliseconds (for good when
// ms is negative).
void SimStartVolumeOutage(int hostErrno, int ms);

// The scripted line (plugged into every UART of the sim machine).
void SimLineDeliver(const std::string& bytes);  // bytes arrive from the caller
void SimLineSetCarrier(bool up);
void SimLineSetCts(bool up);
const std::string& SimLineSent();                 // everything the UARTs sent
const std::vector<uint8_t>& SimLineMcrHistory();  // every MCR value written, in order
void SimLineSetDsr(bool up);
void SimLineSetRing(bool on);
// Holds the line's receiving end: what the UART shifts out waits in its
// transmitter until the hold is released (a line that has fallen behind).
void SimLineHoldOutput(bool held);
// Bytes delivered but not yet taken by a UART (a UART takes the next one
// only while its DTR is up and its receive buffer is free).
std::size_t SimLineWaiting();
// Back to a fresh line: nothing waiting or captured, DCD, CTS and DSR up.
void SimLineReset();
