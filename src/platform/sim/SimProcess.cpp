// The sim machine's start and end: the setup installed in the child, the
// machine brought up over the scenario root, and the captures left for the
// test when the process ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/MachineFile.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/sim/SimMachine.h"

// A run starts in SimConfigure, which stores the setup and resets the clock, console and line from
// it, so it has to come before PlatformStart reads that setup. PlatformStart then brings up
// drives, files, event log and hardware in turn. A failed step there and a normal PlatformExit
// both end in SimFinish, which leaves the captures and does not return.
bool SimHardwareUp = false;

namespace {

SimSetup setup;

void WriteCapture(const char* name, const std::string& bytes) {
  std::string path = setup.captureDir + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "sim: cannot write the capture %s\n", path.c_str());
    return;
  }
  std::size_t done = 0;
  // A write may take only part of the bytes: if 6 of 10 go out, done is 6 and the next pass offers
  // the last 4.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::fprintf(stderr, "sim: the capture %s is incomplete\n", path.c_str());
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

[[noreturn]] void FailStart(const std::string& message) {
  std::fprintf(stderr, "corvane: %s\n", message.c_str());
  SimFinish(kMachineCannotStart);
}

}  // namespace

void SimConfigure(const SimSetup& given) {
  setup = given;
  SimHardwareUp = false;
  SimClockStart(setup);
  SimConsoleReset();
  SimLineReset();
  // The reset raises DCD, CTS and DSR, so the scripted states must be set after it.
  SimLineSetCarrier(setup.carrier);
  SimLineSetCts(setup.cts);
  SimLineSetDsr(setup.dsr);
  SimSetWriteFaults(setup.writeFaults);
}

const SimSetup& SimCurrentSetup() { return setup; }

void PlatformStart() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) FailStart("the start directory cannot be found");
  MachineConfig config;
  std::string error;
  if (!LoadMachineConfig(cwd, &config, &error)) FailStart(error);
  // Drive C of the sim machine is the scenario root, whatever Machine.cfg says.
  std::string root = setup.rootDir.empty() ? "/" : setup.rootDir;
  bool haveC = false;
  for (DriveSetting& drive : config.drives) {
    if (drive.letter == 'C') {
      drive.hostDir = root;
      haveC = true;
    }
  }
  if (!haveC) config.drives.push_back({'C', root});
  SetMachine(config);
  if (!DosFilesInit(config, &error)) FailStart(error);
  if (!EventLogStart(config.log, cwd, &error))
    FailStart(MachineConfigPlace(config.logLine) + ": " + error);
  if (!HardwareInit(config, &error)) FailStart(error);
  // Set last, so that a start that fails earlier ends without the line captures, which need the
  // board's UARTs.
  SimHardwareUp = true;
}

void SimFinish(int code) {
#ifdef CORVANE_FUZZ
  // A fuzz run leaves here, before any capture is written.
  throw SimRunEnded{code};
#endif
  if (!setup.captureDir.empty()) {
    WriteCapture("local", SimLocalTranscript());
    WriteCapture("local-colors", SimLocalColorCapture());
    WriteCapture("tones", SimToneCapture());
    if (SimHardwareUp) {
      WriteCapture("caller", SimLineSent());
      const std::vector<uint8_t>& mcr = SimLineMcrHistory();
      WriteCapture("mcr", std::string(mcr.begin(), mcr.end()));
    }
    WriteCapture("time", std::to_string(SimNowMs()) + "\n");
  }
  // Skips static destructors and exit handlers; the captures are already written and closed by
  // then.
  _exit(code);
}

void PlatformExit(int code) {
  // The mapped code goes to both the event log and the process exit, so the two agree.
  code = EndingExitCode(code);
  DosDropReplacements();
  EventLogExit(code);
  if (SimHardwareUp) HardwareShutdown();
  SimFinish(code);
}
