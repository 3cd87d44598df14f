// corvane --check. The door's own readers do the reading (Corvane.cfg, the
// door information file, Corfiles.cfg), so the check sees what a start-up
// would; their console text is taken as messages, and a run-time error
// they meet is a fault told, not the end of the check. What a session would
// meet only later is looked at too: the folders it writes into, the
// transfer program, the log, the node lock.
#include "door/Check.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "areas/FileArea.h"
#include "handover/DoorInfo.h"
#include "platform/Console.h"
#include "platform/ConsoleCodec.h"
#include "platform/MachineConfig.h"
#include "platform/NodeLock.h"
#include "platform/SetupFacts.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/ZmodemRun.h"
#include "runtime/RunTimeError.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"

namespace {

constexpr int kSetupFaulty = 1;

// Carries a run-time error's report out of a reader to the catch in Attempt or ShowAreas.
struct Trapped {
  std::string report;
};
// Once installed as the trap, it turns a run-time error into an exception, so the reader is
// abandoned at the point of the error and its locals are unwound. A reader that may raise one has
// to run inside a try that catches Trapped, or the process ends there.
void Trap(int, const std::string& report) { throw Trapped{report}; }

// Raised by Fault alone; CheckSetup turns a count above zero into its exit status, so a problem
// printed only through Item does not affect the result.
int faults = 0;

// CP437 texts of the door's files, shown in UTF-8.
std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendCp437AsUtf8(static_cast<uint8_t>(c), &out);
  return out;
}

void Item(const std::string& line) { std::printf("%s\n", line.c_str()); }

void Fault(const std::string& reason) {
  ++faults;
  std::fprintf(stderr, "%s\n", reason.c_str());
}

// The lines of captured console text that are not empty.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\f') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Text after the last line end, such as an unfinished message, still counts as a line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs one of the door's readers with its console text taken into *console;
// false (the fault told) when it met a run-time error.
template <typename Step>
bool Attempt(Step step, std::string* console) {
  console->clear();
  // From here to the matching null call the capture points at the caller's string, so both ways
  // out have to end it before that string goes away.
  ConsoleCapture(console);
  try {
    step();
  } catch (const Trapped& trapped) {
    ConsoleCapture(nullptr);
    // What the reader said before it stopped is told as faults too. A line starting with "Runtime
    // error " is left out, because the trapped report below already tells the error.
    for (const std::string& line : TextLines(*console)) {
      if (line.compare(0, 14, "Runtime error ") != 0) Fault(Shown(line));
    }
    Fault(trapped.report);
    return false;
  }
  ConsoleCapture(nullptr);
  return true;
}

std::string Yes(bool yes) { return yes ? "yes" : "no"; }

std::string Place(int line) {
  return line != 0 ? MachineConfigPlace(line) : std::string("default");
}

void ShowMachine() {
  const MachineConfig& machine = Machine();
  for (const DriveSetting& drive : machine.drives) {
    Item("Machine.cfg drive " + std::string(1, drive.letter) + ": " + drive.hostDir + " (" +
         Place(drive.line) + ")");
  }
  for (const ComSetting& com : machine.coms) {
    std::string item = "Machine.cfg com" + std::to_string(com.port) + ": " + com.value + " (" +
                       Place(com.line) + ")";
    if (com.kind == ComSetting::kDevice) {
      item += LookAtHostPath(com.device).exists ? ", device there" : ", no such device";
    }
    Item(item);
  }
  if (!machine.runCom.empty()) Item("Machine.cfg run .com: " + machine.runCom);
  if (!machine.dropFilePath.empty()) {
    Item("--drop-file: " + machine.dropFilePath);
  } else if (machine.dropFile != DropFileKind::kDoorType) {
    const std::string name = machine.dropFile == DropFileKind::kDoor32Sys ? "DOOR32.SYS"
                             : machine.dropFile == DropFileKind::kDorInfo
                                 ? std::string("DORINFO") + machine.dorInfoNode + ".DEF"
                                 : "DOOR.SYS";
    Item("Machine.cfg drop file: " + name + " (" + Place(machine.dropFileLine) + ")");
  }
  if (machine.dailyDownloads >= 0)
    Item("Machine.cfg daily downloads: " + std::to_string(machine.dailyDownloads));
  if (machine.dailyBytes >= 0)
    Item("Machine.cfg daily bytes: " + std::to_string(machine.dailyBytes));
  if (!machine.uploadProgram.empty()) {
    std::string words;
    for (const std::string& word : machine.uploadProgram)
      words += (words.empty() ? "" : " ") + word;
    Item("Machine.cfg upload program: " + words + " (" + Place(machine.uploadProgramLine) +
         "), at most " + std::to_string(machine.uploadTimeoutSeconds) + " s");
  }
  if (!machine.ledger.empty())
    Item("Machine.cfg ledger: " + machine.ledger + " (" + Place(machine.ledgerLine) + ")");
  Item(std::string("Machine.cfg console: ") + (machine.consoleCp437 ? "cp437" : "utf8"));
  switch (machine.consoleTo) {
    case MachineConfig::ConsoleTo::kStdout: break;
    case MachineConfig::ConsoleTo::kStderr: Item("Machine.cfg console goes to: stderr"); break;
    case MachineConfig::ConsoleTo::kNowhere: Item("Machine.cfg console goes to: nowhere"); break;
    case MachineConfig::ConsoleTo::kFile:
      Item("Machine.cfg console goes to: " + machine.consoleFile);
      break;
  }
  if (machine.log.empty()) {
    Item("Machine.cfg log: none");
  } else if (machine.log == "stderr") {
    Item("Machine.cfg log: stderr (" + MachineConfigPlace(machine.logLine) + ")");
  } else {
    HostPlace file = LookAtHostPath(machine.log);
    const std::string folder = machine.log.substr(0, machine.log.rfind('/'));
    const bool appendable =
        file.exists ? file.isRegular && file.writable : LookAtHostPath(folder).writable;
    Item("Machine.cfg log: " + machine.log + " (" + MachineConfigPlace(machine.logLine) +
         "), can be appended to: " + Yes(appendable));
    if (!appendable)
      Fault(MachineConfigPlace(machine.logLine) + ": the log " + machine.log +
            " cannot be appended to");
  }
}

bool ShowDoorConfig() {
  std::string console;
  // A false result makes CheckSetup skip the door information file, the folders, the transfer
  // program and the areas.
  if (!Attempt(ReadDoorConfig, &console)) return false;
  std::vector<std::string> lines = TextLines(console);
  // The last line is the ratio as the door shows it; any before it are
  // conversion messages.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    Item("Corvane.cfg message: " + Shown(lines[i]));
    Fault("Corvane.cfg: " + Shown(lines[i]));
  }
  struct Setting {
    int line;
    const char* name;
    std::string value;
  };
  auto flag = [](bool on) { return std::string(on ? "Y (on)" : "off"); };
  const Setting settings[] = {
      {1, "BbsName", Shown(Config.BbsName)},
      {2, "(not used)", Shown(Config.Line2)},
      {3, "BbsDir", Shown(Config.BbsDir)},
      {4, "DoorDir", Shown(Config.DoorDir)},
      {5, "UploadListDir", Shown(Config.UploadListDir)},
      {6, "LogTransfers", flag(Config.LogTransfers)},
      {7, "RatioLimit", std::to_string(Config.RatioLimit)},
      {8, "LogoffAllowed", flag(Config.LogoffAllowed)},
      {9, "TitleCaseDescriptions", flag(Config.TitleCaseDescriptions)},
      {10, "DoorType", Shown(Config.DoorType)},
  };
  for (const Setting& s : settings) {
    Item("Corvane.cfg line " + std::to_string(s.line) + " " + s.name + ": " + s.value);
  }
  return true;
}

bool ShowDoorInfo() {
  DoorInfoChoice choice;
  Text255 reason;
  if (!ChooseDoorInfo(&choice, &reason)) {
    Fault(Shown(reason));
    return false;
  }
  const std::string name(choice.fileName.View());
  std::string dosPath(choice.dir.View());
  if (!dosPath.empty() && dosPath.back() != '\\') dosPath += '\\';
  std::string host;
  DosHostPath(dosPath + name, &host);
  HostPlace file = LookAtHostPath(host);
  Item("door information file: " + name + " (chosen by " + Shown(choice.chosenBy) + "): " + host);
  if (!file.exists) {
    Fault(name + " (" + host + ") is not there: the door would end with Runtime error 2");
    return false;
  }
  std::string console;
  if (!Attempt(ReadDoorInfo, &console)) return false;
  // Its messages come between "Working, ..." and the clear before the
  // caller's values are shown.
  const std::string before = console.substr(0, console.find('\f'));
  for (const std::string& line : TextLines(before)) {
    if (line == "Working, Please wait a Second!") continue;
    Item("door information file message: " + Shown(line));
    Fault(name + ": " + Shown(line));
  }
  const SessionState& s = Session;
  struct Value {
    const char* name;
    std::string value;
  };
  const Value values[] = {
      {"UserName", Shown(s.UserName)},
      {"ShortName", Shown(s.ShortName)},
      {"UserId", std::to_string(s.UserId)},
      {"BaudRate", std::to_string(s.BaudRate)},
      {"PortNumber", std::to_string(s.PortNumber) + (s.PortNumber == 0 ? " (local)" : "")},
      {"MinutesLeft", std::to_string(s.MinutesLeft)},
      {"SecurityLevel", std::to_string(s.SecurityLevel)},
      {"AnsiOn", s.AnsiOn ? "TRUE" : "FALSE"},
      {"DteFlag", s.DteFlag ? "TRUE" : "FALSE"},
      {"OpenRate", std::to_string(s.OpenRate)},
      {"TotalUploads", std::to_string(s.TotalUploads)},
      {"TotalDownloads", std::to_string(s.TotalDownloads)},
      {"DlPerDay", std::to_string(s.DlPerDay)},
      {"DlToday", std::to_string(s.DlToday)},
      {"DailyBytes", std::to_string(s.DailyBytes)},
      {"BytesToday", std::to_string(s.BytesToday)},
      {"UploadK", std::to_string(s.UploadK)},
      {"DownloadK", std::to_string(s.DownloadK)},
  };
  for (const Value& v : values) Item(std::string("caller ") + v.name + ": " + v.value);
  if (s.PortNumber != 0) {
    bool plugged = false;
    for (const ComSetting& com : Machine().coms) {
      if (com.port != s.PortNumber) continue;
      plugged = true;
      if (com.kind == ComSetting::kDevice && !LookAtHostPath(com.device).exists) {
        Fault(MachineConfigPlace(com.line) + ": the caller's com" + std::to_string(com.port) +
              " device " + com.device + " is not there");
      }
    }
    if (!plugged)
      Fault("the caller's com" + std::to_string(s.PortNumber) + " is in no line of Machine.cfg");
  }
  return true;
}

// A folder of Corvane.cfg: where it is on Linux, and whether the door can
// use it as it will (write into it, or only read from it).
bool ShowFolder(const std::string& label, std::string_view dosPath, bool mustWrite) {
  if (dosPath.empty()) {
    Item(label + ": (empty: the current directory)");
    return true;
  }
  const std::string host = DosHostPathNamed(dosPath);
  const std::string dos = Shown(dosPath);
  if (host.empty()) {
    Item(label + ": " + dos + " is on no drive of Machine.cfg");
    Fault(label + " " + dos +
          " is on no drive of Machine.cfg: the door would end with Runtime error 15");
    return false;
  }
  HostPlace folder = LookAtHostPath(host);
  std::string item = label + ": " + dos + " is " + host;
  if (!folder.exists || !folder.isDirectory) {
    Item(item + ", not there");
    Fault(label + " " + dos + " (" + host +
          ") is not there: the door would end with Runtime error 3");
    return false;
  }
  item +=
      ", there, can be read: " + Yes(folder.readable) + ", can be written: " + Yes(folder.writable);
  Item(item);
  // The result tells whether the folder is there, not whether it can be used: one that cannot be
  // read or written adds a fault yet still gives true.
  if (!folder.readable) Fault(label + " " + dos + " (" + host + ") cannot be read");
  if (mustWrite && !folder.writable) Fault(label + " " + dos + " (" + host + ") cannot be written");
  return true;
}

// A file of a folder of Corvane.cfg or of an area that the session reads
// (a listing) or appends to (a log, the upload list), as the door's user and
// as the door will open it, its name matched in any case: a reason naming
// the file and the run-time error the session would end with. A file to
// append to that is not there yet is made by the first append.
void ShowFile(const std::string& label, std::string_view dosFolder, std::string_view name,
              bool append, const std::string& when) {
  std::string dosPath(dosFolder);
  if (!dosPath.empty() && dosPath.back() != '\\' && dosPath.back() != ':') dosPath += '\\';
  dosPath += name;
  const std::string host = DosHostPathNamed(dosPath);
  if (host.empty()) return;
  const HostPlace file = LookAtHostPath(host);
  const std::string named = label + " " + Shown(dosPath) + " (" + host + ")";
  std::string item = label + ": " + Shown(dosPath) + " is " + host;
  if (!file.exists) {
    Item(item + ", not there" + (append ? " (the first line makes it)" : ""));
    if (!append) Fault(named + " is not there: " + when + " would end with Runtime error 2");
    return;
  }
  if (!file.isRegular) {
    Item(item + ", not a file");
    Fault(named + " is not a file: " + when + " would end with Runtime error 5");
    return;
  }
  const bool usable = append ? file.writable : file.readable;
  Item(item + (append ? ", can be appended to: " : ", can be read: ") + Yes(usable));
  if (!usable) {
    Fault(named + (append ? " cannot be written: " : " cannot be read: ") + when +
          " would end with Runtime error 5");
  }
}

void ShowAreas() {
  std::string console;
  // The start-up's own pass: the first area and the count, every line read.
  if (!Attempt(LoadDefaultArea, &console)) return;
  DosTextReader table;
  if (table.Open("Corfiles.cfg") != kDosOk) return;
  int line = 0, reached = 0;
  FileArea area;
  try {
    SetRunTimeErrorTrap(Trap);
    while (!table.Eof()) {
      ReadAreaLine(table, &area);
      ++line;
      if (area.AreaSecurity > Session.SecurityLevel) continue;
      ++reached;
      const bool offered = line <= Session.AreaCount;
      std::string_view name = area.AreaName.View();
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      std::string label = "area " + std::to_string(line) + " \"" + Shown(name) + "\"" +
                          (offered ? "" : " (the last line: in Corfile.dat, never offered)") +
                          ", security " + std::to_string(area.AreaSecurity);
      std::string_view path = area.AreaPath.View();
      while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
      if (ShowFolder(label, path, false)) {
        ShowFile("area " + std::to_string(line) + " list", path, "Sffiles.bbs", false,
                 "a listing of the area");
      }
    }
  } catch (const Trapped& trapped) {
    Fault(trapped.report);
  }
  table.Close();
  Item("Corfiles.cfg: " + std::to_string(line) + " lines, " + std::to_string(Session.AreaCount) +
       " areas offered, " + std::to_string(reached) + " reached at security level " +
       std::to_string(Session.SecurityLevel));
}

// The ZMODEM mode needs no Bimodem.com: sz and rz are what must run.
void ShowZmodemPrograms() {
  const MachineConfig& machine = Machine();
  Item("Machine.cfg transfer: zmodem (" + Place(machine.transferLine) + ")" +
       (machine.zmodemEscape ? ", sz escapes control characters" : ""));
  for (const std::string* program : {&machine.szProgram, &machine.rzProgram}) {
    const std::string name = program == &machine.szProgram ? "sz" : "rz";
    std::string found, why;
    std::string item = name;
    item += ": ";
    if (ZmodemProgramRuns(*program, &found, &why)) {
      item += found;
      item += ", can be run";
      Item(item);
      continue;
    }
    item += *program;
    item += ", ";
    item += why;
    Item(item);
    std::string fault = name;
    fault += " (";
    fault += *program;
    fault += ") cannot be run: ";
    fault += why;
    fault += "; key B would transfer nothing";
    Fault(fault);
  }
}

void ShowTransferProgram() {
  if (Machine().transfer == TransferMode::kZmodem) return ShowZmodemPrograms();
  DosFindResult found;
  if (DosFindFirst("Bimodem.com", &found) != kDosOk) {
    Item("Bimodem.com: not there");
    Fault("Bimodem.com is not in DoorDir: a transfer would not start");
    return;
  }
  std::string host;
  DosHostPath(found.name, &host);
  HostPlace program = LookAtHostPath(host);
  if (program.isRegular && program.executable) {
    Item("Bimodem.com: " + host + ", can be run");
    return;
  }
  const std::string& runCom = Machine().runCom;
  if (program.isRegular && !runCom.empty()) {
    Item("Bimodem.com: " + host + ", run through \"" + runCom + "\" (Machine.cfg run .com)");
    return;
  }
  Item("Bimodem.com: " + host + ", cannot be run");
  Fault("Bimodem.com (" + host +
        ") cannot be run: it is not executable and Machine.cfg has no run .com");
}

// The lock is judged by the door's own open of it, so that a lock file
// the door would refuse (a directory, a link, a FIFO, one it may not
// write) is a fault here too, never "free".
void ShowNode(const std::string& startDir) {
  long holder = 0;
  std::string error;
  switch (LookAtNodeLock(startDir, &holder, &error)) {
    case NodeLockResult::kTaken: Item("node: free"); break;
    case NodeLockResult::kBusy:
      Item("node: in use by process " + std::to_string(holder));
      Fault("the node " + startDir + " is in use by process " + std::to_string(holder) +
            ": a door started now would end with exit code 75");
      break;
    case NodeLockResult::kFailed:
      Item("node: cannot be locked");
      Fault(error + ": a door started now would end with exit code 78");
      break;
  }
}

}  // namespace

int CheckSetup() {
  const std::string startDir = StartDirectory();
  Item("start directory: " + startDir);
  std::string error;
  if (!DosFilesStartHere(&error)) {
    Fault("corvane: " + error);
    Item("Machine.cfg: cannot be used (a door started now would end with exit code 78)");
    return kSetupFaulty;
  }
  ShowMachine();
  SetRunTimeErrorTrap(Trap);
  char start[1024];
  std::size_t length = 0;
  DosCurrentDirectory(start, sizeof start, &length);
  const std::string startDos(start, length);

  if (ShowDoorConfig()) {
    // The door information file is read from the start directory.
    ShowDoorInfo();
    bool doorDirThere = true;
    if (!Config.DoorDir.Empty()) {
      doorDirThere = ShowFolder("DoorDir", Config.DoorDir.View(), true) &&
                     DosChangeDir(Config.DoorDir) == kDosOk;
    } else {
      ShowFolder("DoorDir", "", true);
    }
    // The other folders are reached from DoorDir, as the door goes to them.
    if (ShowFolder("BbsDir", Config.BbsDir.View(), true)) {
      ShowFile("caller log", Config.BbsDir.View(), "Callers.log", true, "the session");
      ShowFile("sysop's upload log", Config.BbsDir.View(), "Heysysop.log", true,
               "an upload for the sysop only");
    }
    if (ShowFolder("UploadListDir", Config.UploadListDir.View(), true)) {
      ShowFile("upload list", Config.UploadListDir.View(), "Sffiles.bbs", true,
               "a credited upload");
    }
    if (doorDirThere) ShowTransferProgram();
    DosChangeDir(startDos);
    ShowAreas();
  }
  ShowNode(startDir);
  SetRunTimeErrorTrap(nullptr);
  std::fflush(stdout);
  if (std::ferror(stdout)) return 74;
  return faults == 0 ? 0 : kSetupFaulty;
}
