#pragma once
// A small BBS for the transfer-accounting scenarios: the door's files, the
// transfer log records, and an entry that reads the settings and the door
// information file, opens the caller's port and runs the log pass once per
// transfer, as the door does after each run of the transfer program.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>
#include "support/Scenario.h"

namespace transfer_scenario {

// One 236-byte record: direction at 8, path at 9 (NUL after it), status at
// 88, the recorded description at 89 (blank-padded to 80).
std::string Record(char direction, std::string_view path, char status,
                   std::string_view description = "");

struct BbsSetup {
  bool logTransfers = false;
  bool titleCase = false;
  bool sysopLogs = true;          // BBS/Callers.log and BBS/Heysysop.log exist (BBS/ always does)
  bool fileList = true;           // UPLOAD/Sffiles.bbs exists (UPLOAD/ always does)
  std::vector<std::string> logs;  // one Corbim.log per transfer, in order
};

// A file placed on the scenario's disk with the DOS date it is stamped with.
struct DatedFile {
  std::string path;  // under the root, '/'-separated
  std::string content;
  int year = 1994, month = 3, day = 7;
};

Scenario MakeScenario(const BbsSetup& setup, const std::vector<DatedFile>& files);

// Runs the door's log pass for the setup's logs on the sim machine.
ScenarioResult RunTransfers(const BbsSetup& setup, const std::vector<DatedFile>& files,
                            std::vector<SimEvent> events = {});

// The caller typing, one key at a time, a fifth of a second apart.
std::vector<SimEvent> Typed(std::string_view keys, uint32_t firstAfterMs = 200);

// Line n (from 1) of a text file with CR LF line ends.
std::string LineOf(const std::string& text, int n);

// Line n of the door information file as the run left it, and several of
// its lines at once (the counters), in the order asked.
std::string DoorInfoLine(const ScenarioResult& result, int n);
std::vector<std::string> DoorInfoLines(const ScenarioResult& result,
                                       std::initializer_list<int> lines);

// How often a text occurs in another.
int Count(const std::string& text, std::string_view what);

// The door information file as the BBS wrote it for these scenarios (its
// line 17 reads "yes", which a write-back keeps as it is).
extern const std::string kDoorInfo;
extern const std::string kFileListHead;  // what UPLOAD/Sffiles.bbs holds before
extern const std::string kCallersHead;   // what BBS/Callers.log holds before

}  // namespace transfer_scenario
