/*
 * Lays out a small BBS on disk and runs the door's transfer accounting on it in a child process.
 * RunTransfers leaves the logs and dated files in two globals, which must be set before
 * RunScenario because the child gets its copy at the fork. TransfersEntry then stamps the dates,
 * starts the session and puts each log in place just before the pass that reads it.
 */
#include "support/TransferScenario.h"

#include <unistd.h>
#include <utime.h>
#include <ctime>
#include <fstream>
#include "handover/DoorInfo.h"
#include "handover/Startup.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "transfer/TransferLog.h"

namespace transfer_scenario {

const std::string kDoorInfo =
    "7\r\nJOHN DOE\r\n\r\nJOHN\r\n2400\r\n1\r\n60\r\n\r\n\r\nFALSE\r\n"
    "20\r\n10\r\n20\r\n\r\n\r\n\r\nyes\r\nTRUE\r\nTRUE\r\n2400\r\n"
    "TRUE\r\n\r\n\r\n\r\n10\r\n2\r\n500000\r\n1000\r\n100\r\n200\r\n";
const std::string kFileListHead = "OLD.ZIP          ,100  01-01-90  An older upload\r\n";
const std::string kCallersHead = "JOHN DOE called at 12:00\r\n";

namespace {

// What the child needs besides the files: handed over through the fork.
std::vector<std::string> gLogs;
std::vector<DatedFile> gDated;

// An absolute path, so later writes don't depend on the working directory; the child has to start
// directly under the root.
std::string RootDir() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return "..";
  return std::string(cwd) + "/..";
}

// The tm fields count years from 1900 and months from 0, so 7 March 1994 goes in as 94, 2 and 7.
// Noon keeps the date right even if daylight saving moves the time by an hour.
void StampDate(const std::string& root, const DatedFile& file) {
  std::tm noon{};
  noon.tm_year = file.year - 1900;
  noon.tm_mon = file.month - 1;
  noon.tm_mday = file.day;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&noon);
  utime((root + "/" + file.path).c_str(), &times);
}

[[noreturn]] void TransfersEntry() {
  const std::string root = RootDir();
  for (const DatedFile& file : gDated) StampDate(root, file);

  StartSession();
  for (const std::string& log : gLogs) {
    // The unnamed stream closes at the end of this statement, so the log is on disk before the
    // pass runs; trunc drops the previous transfer's records.
    std::ofstream(root + "/DOOR/Corbim.log", std::ios::binary | std::ios::trunc) << log;
    ProcessTransferLog();
  }
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
}

}  // namespace

// At most 79 bytes of path fit, at 9 to 87, so it can't run into the status at 88; one that long
// has no NUL after it.
std::string Record(char direction, std::string_view path, char status,
                   std::string_view description) {
  std::string record(236, '\0');
  record[8] = direction;
  record.replace(9, path.size() < 79 ? path.size() : 79, path.substr(0, 79));
  record[88] = status;
  std::string field(description.substr(0, 80));
  field.resize(80, ' ');
  record.replace(89, 80, field);
  return record;
}

Scenario MakeScenario(const BbsSetup& setup, const std::vector<DatedFile>& files) {
  Scenario scenario;
  scenario.files["DOOR/Corvane.cfg"] =
      std::string("Test BBS\r\n\r\nC:\\BBS\r\nC:\\DOOR\r\nC:\\UPLOAD\r\n") +
      (setup.logTransfers ? "Y" : "N") + "\r\n3\r\nN\r\n" + (setup.titleCase ? "Y" : "N") +
      "\r\nDOOR\r\n";
  scenario.files["DOOR/SFDOORS.DAT"] = kDoorInfo;
  scenario.files["DOOR/Corbim.log"] = "";
  if (setup.sysopLogs) {
    scenario.files["BBS/Callers.log"] = kCallersHead;
    scenario.files["BBS/Heysysop.log"] = "";
  }
  if (setup.fileList) scenario.files["UPLOAD/Sffiles.bbs"] = kFileListHead;
  scenario.files["BBS/.keep"] = "";
  scenario.files["UPLOAD/.keep"] = "";
  // Laid down last, so a test's file replaces a default with the same path.
  for (const DatedFile& file : files) scenario.files[file.path] = file.content;
  return scenario;
}

ScenarioResult RunTransfers(const BbsSetup& setup, const std::vector<DatedFile>& files,
                            std::vector<SimEvent> events) {
  Scenario scenario = MakeScenario(setup, files);
  scenario.sim.events = std::move(events);
  gLogs = setup.logs;
  gDated = files;
  return RunScenario(scenario, TransfersEntry);
}

std::vector<SimEvent> Typed(std::string_view keys, uint32_t firstAfterMs) {
  std::vector<SimEvent> events;
  for (char key : keys) {
    SimEvent event;
    // The delay counts from the event before: three keys by default arrive at 200, 400 and 600 ms.
    event.afterMs = events.empty() ? firstAfterMs : 200;
    event.kind = SimEvent::kCallerBytes;
    event.bytes = std::string(1, key);
    events.push_back(event);
  }
  return events;
}

std::string DoorInfoLine(const ScenarioResult& result, int n) {
  return LineOf(result.File("DOOR/SFDOORS.DAT"), n);
}

std::vector<std::string> DoorInfoLines(const ScenarioResult& result,
                                       std::initializer_list<int> lines) {
  const std::string file = result.File("DOOR/SFDOORS.DAT");
  std::vector<std::string> out;
  for (int n : lines) out.push_back(LineOf(file, n));
  return out;
}

std::string LineOf(const std::string& text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = text.find("\r\n", start);
    if (start == std::string::npos) return {};
    start += 2;
  }
  std::size_t end = text.find("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int Count(const std::string& text, std::string_view what) {
  int count = 0;
  // Going on from at + 1 counts overlapping hits too: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace transfer_scenario
