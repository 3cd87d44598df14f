// A write that fails part-way, as a full disk or an I/O error makes it fail,
// in every file the door writes: the door ends with the run-time error of
// the failure, the old door information file stays, and no appended file is
// left with part of a line or block.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "door/Door.h"
#include "handover/DoorInfo.h"
#include "handover/Startup.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/sim/Sim.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "support/DoorScenario.h"
#include "support/TransferScenario.h"
#include "transfer/TransferLog.h"

namespace {

namespace ts = transfer_scenario;

// Three uploads, the second for the sysop only, with every event logged.
// Clean, the run appends two lines to Sffiles.bbs, four pieces to
// Callers.log (line, six-line block, line, line), one block to Heysysop.log,
// and then writes the door information file back.
ts::BbsSetup ThreeUploads() {
  ts::BbsSetup setup;
  setup.logTransfers = true;
  setup.logs = {ts::Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ', "A described upload") +
                ts::Record('R', "C:\\UPLOAD\\SECRET.ZIP", ' ', "\\For the sysop only") +
                ts::Record('R', "C:\\UPLOAD\\TOOL.ZIP", ' ', "Another described upload")};
  return setup;
}

const std::vector<ts::DatedFile> kUploads = {
    {"UPLOAD/GAME.ZIP", "game"}, {"UPLOAD/SECRET.ZIP", "secret"}, {"UPLOAD/TOOL.ZIP", "tool"}};

// Built when asked for: the heads they start with are another file's globals.
std::string FileList() {
  return ts::kFileListHead +
         "GAME.ZIP         ,  4  03-07-94  A described upload                      \r\n"
         "TOOL.ZIP         ,  4  03-07-94  Another described upload                \r\n";
}
const std::string kSysopBlock =
    "  \r\n"
    "    >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n"
    "        SECRET.ZIP      ,  6 03-07-94\r\n"
    "        \\For the sysop only                     \r\n"
    "    >>>>>_______ USING CORVANE ________<<<<<\r\n"
    "  \r\n";
std::string Callers() {
  return ts::kCallersHead +
         "        GAME.ZIP     was successfully uploaded using Corvane\r\n"
         "  \r\n"
         "        >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n"
         "            SECRET.ZIP      ,  6 03-07-94\r\n"
         "            \\For the sysop only                     \r\n"
         "        >>>>>_________ USING CORVANE ______<<<<<\r\n"
         "  \r\n"
         "        SECRET.ZIP   was successfully uploaded using Corvane\r\n"
         "        TOOL.ZIP     was successfully uploaded using Corvane\r\n";
}

// The door's log pass after one transfer, over the scenario's Corbim.log,
// with the uploads stamped 7 March 1994.
[[noreturn]] void LogPassEntry() {
  std::tm noon{};
  noon.tm_year = 94;
  noon.tm_mon = 2;
  noon.tm_mday = 7;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&noon);
  for (const ts::DatedFile& file : kUploads) utime(("../" + file.path).c_str(), &times);

  StartSession();
  ProcessTransferLog();
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
}

ScenarioResult RunFaultedTransfers(const SimWriteFault& fault) {
  ts::BbsSetup setup = ThreeUploads();
  Scenario s = ts::MakeScenario(setup, kUploads);
  s.files["DOOR/Corbim.log"] = setup.logs[0];
  s.sim.writeFaults = {fault};
  return RunScenario(s, LogPassEntry);
}

// The first n lines of a CR LF text.
std::string FirstLines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(0, at);
}

// Names in a directory of the scenario that were not there before: a
// replacement abandoned half-way must not leave its temporary file.
std::vector<std::string> HiddenFiles(const ScenarioResult& result, const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir((result.root + "/" + dir).c_str());
  if (d == nullptr) return names;
  while (dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name[0] == '.' && name != ".keep") names.push_back(name);
  }
  closedir(d);
  return names;
}

TEST(WriteFault, WithoutAFaultTheLogPassWritesEveryFileWhole) {
  ScenarioResult r = RunFaultedTransfers({});
  EXPECT_EQ(r.exitCode, 0) << r.failure;
  EXPECT_EQ(r.File("UPLOAD/Sffiles.bbs"), FileList());
  EXPECT_EQ(r.File("BBS/Callers.log"), Callers());
  EXPECT_EQ(r.File("BBS/Heysysop.log"), kSysopBlock);
  EXPECT_EQ(ts::LineOf(r.File("DOOR/SFDOORS.DAT"), 12), "13");  // three uploads credited
}

TEST(WriteFault, EndsWithTheRunTimeErrorAndLeavesNoPartOfAnyLine) {
  struct Case {
    const char* file;
    int nthWrite;
    const char* location;
    int fileListLines, callersLines, sysopLines;  // what each append-only file keeps
    const char*
        uploads;  // line 12 of the door information file: the uploads credited before the fault
  };
  const Case cases[] = {
      {"Sffiles.bbs", 1, "AppendFileListEntry (Sffiles.bbs)", 1, 1, 0, nullptr},
      {"Sffiles.bbs", 2, "AppendFileListEntry (Sffiles.bbs)", 2, 9, 6, "12"},
      {"Callers.log", 1, "AppendCallersLog (Callers.log)", 2, 1, 0, "11"},
      {"Callers.log", 2, "LogSysopUpload (Callers.log)", 2, 2, 0, "11"},
      {"Callers.log", 4, "AppendCallersLog (Callers.log)", 3, 9, 6, "13"},
      {"Heysysop.log", 1, "LogSysopUpload (Heysysop.log)", 2, 8, 0, "11"},
      {"SFDOORS.DAT", 1, "WriteDoorInfo (SFDOORS.DAT)", 3, 10, 6, nullptr},
  };
  for (const Case& c : cases) {
    for (bool diskFull : {false, true}) {
      const std::string what = std::string(c.file) + " write " + std::to_string(c.nthWrite) +
                               (diskFull ? " disk full" : " I/O error");
      ScenarioResult r = RunFaultedTransfers({c.file, c.nthWrite, 101, diskFull});
      EXPECT_EQ(r.exitCode, 101) << what << r.failure;
      EXPECT_NE(r.local.find(std::string("Runtime error 101 at ") + c.location + "."),
                std::string::npos)
          << what << "\n"
          << r.local;
      if (c.uploads == nullptr) {
        EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), ts::kDoorInfo) << what;
      } else {
        // What was credited before the fault goes back to the BBS all the same.
        EXPECT_EQ(ts::LineOf(r.File("DOOR/SFDOORS.DAT"), 12), c.uploads) << what;
      }
      EXPECT_EQ(r.File("UPLOAD/Sffiles.bbs"), FirstLines(FileList(), c.fileListLines)) << what;
      EXPECT_EQ(r.File("BBS/Callers.log"), FirstLines(Callers(), c.callersLines)) << what;
      EXPECT_EQ(r.File("BBS/Heysysop.log"), FirstLines(kSysopBlock, c.sysopLines)) << what;
      EXPECT_TRUE(HiddenFiles(r, "DOOR").empty()) << what;
    }
  }
}

// A fault part-way through the pass, and the write-back of what was credited
// before it failing too: each is reported, and the BBS's file stays whole.
TEST(WriteFault, AFailingWriteBackOfTheCreditsHasItsOwnReport) {
  ts::BbsSetup setup = ThreeUploads();
  Scenario s = ts::MakeScenario(setup, kUploads);
  s.files["DOOR/Corbim.log"] = setup.logs[0];
  s.sim.writeFaults = {{"Sffiles.bbs", 2, 101, false}, {"SFDOORS.DAT", 1, 101, true}};
  ScenarioResult r = RunScenario(s, LogPassEntry);
  EXPECT_TRUE(EndedWith(r, 101,
                        "Runtime error 101 at AppendFileListEntry (Sffiles.bbs).\r\n"
                        "\r\nRuntime error 101 at WriteDoorInfo (SFDOORS.DAT).\r\n"));
  EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), ts::kDoorInfo);
  EXPECT_TRUE(HiddenFiles(r, "DOOR").empty());
}

// The file server goes away at the second file-list line (TOOL.ZIP, the
// third record): back within the Machine.cfg bound, the pass goes on and
// every file is as a clean run leaves it; gone for good, the door ends with
// "drive not ready", names the cause and folder, and tells what each
// record got. The door information file is on the same volume, so nothing
// of the pass is credited.
TEST(WriteFault, AFileServerThatComesBackInTimeLosesNothing) {
  ScenarioResult r = RunFaultedTransfers({"Sffiles.bbs", 2, 0, false, ENOTCONN, 20000});
  EXPECT_EQ(r.exitCode, 0) << r.failure << r.local;
  EXPECT_EQ(r.File("UPLOAD/Sffiles.bbs"), FileList());
  EXPECT_EQ(r.File("BBS/Callers.log"), Callers());
  EXPECT_EQ(r.File("BBS/Heysysop.log"), kSysopBlock);
  EXPECT_EQ(ts::LineOf(r.File("DOOR/SFDOORS.DAT"), 12), "13");
  EXPECT_NE(
      r.local.find(
          "Waiting up to 60 seconds for the file server: transport endpoint is not connected ("),
      std::string::npos)
      << r.local;
  EXPECT_NE(r.local.find("The file server answers again after 20 seconds; the door goes on."),
            std::string::npos)
      << r.local;
}

TEST(WriteFault, AFileServerGoneForGoodEndsWithDriveNotReadyAndTellsEachRecord) {
  ScenarioResult r = RunFaultedTransfers({"Sffiles.bbs", 2, 0, false, ENOTCONN, -1});
  EXPECT_TRUE(EndedWith(r, 152,
                        "Runtime error 152 at AppendFileListEntry (Sffiles.bbs).\r\n"
                        "Drive not ready: transport endpoint is not connected (" +
                            r.root + "/UPLOAD).\r\n"));
  EXPECT_TRUE(EndedWith(r, 152, "Runtime error 152 at WriteDoorInfo (SFDOORS.DAT)."));
  EXPECT_TRUE(EndedWith(
      r, 152,
      "The transfer log pass ended at record 3 of 3; the door information file could not be "
      "written.\r\n"
      "Corbim.log records 1 to 2 (C:\\UPLOAD\\GAME.ZIP to C:\\UPLOAD\\SECRET.ZIP): "
      "listed, not credited.\r\n"
      "Corbim.log record 3 (C:\\UPLOAD\\TOOL.ZIP): being listed when the door ended "
      "(look in the list), not credited.\r\n"));
  EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), ts::kDoorInfo);
  EXPECT_EQ(r.File("UPLOAD/Sffiles.bbs"), FirstLines(FileList(), 2));
  EXPECT_TRUE(HiddenFiles(r, "DOOR").empty());
}

// A longer pass with a missing upload in it: the report's runs break where
// the outcome changes and a run of three names its first and last file.
TEST(WriteFault, ALongerPassIsToldInRunsOfTheSameOutcome) {
  ts::BbsSetup setup;
  setup.logTransfers = true;
  for (const char* name : {"GAME", "GHOST", "TOOL", "ALPHA", "BETA", "GAMMA"}) {
    setup.logs.push_back(
        ts::Record('R', std::string("C:\\UPLOAD\\") + name + ".ZIP", ' ', "An upload"));
  }
  std::vector<ts::DatedFile> uploads = {{"UPLOAD/GAME.ZIP", "game"}, {"UPLOAD/TOOL.ZIP", "tool"}};
  for (const char* name : {"ALPHA", "BETA", "GAMMA"})
    uploads.push_back({std::string("UPLOAD/") + name + ".ZIP", "x"});
  Scenario s = ts::MakeScenario(setup, uploads);
  std::string log;
  for (const std::string& record : setup.logs) log += record;
  s.files["DOOR/Corbim.log"] = log;
  s.sim.writeFaults = {{"Sffiles.bbs", 5, 0, false, ENOTCONN, -1}};
  ScenarioResult r = RunScenario(s, LogPassEntry);
  EXPECT_TRUE(EndedWith(
      r, 152,
      "The transfer log pass ended at record 6 of 6; the door information file could not be "
      "written.\r\n"
      "Corbim.log record 1 (C:\\UPLOAD\\GAME.ZIP): listed, not credited.\r\n"
      "Corbim.log record 2 (C:\\UPLOAD\\GHOST.ZIP): not found, passed over.\r\n"
      "Corbim.log records 3 to 5 (C:\\UPLOAD\\TOOL.ZIP to C:\\UPLOAD\\BETA.ZIP): listed, not "
      "credited.\r\n"
      "Corbim.log record 6 (C:\\UPLOAD\\GAMMA.ZIP): being listed when the door ended "
      "(look in the list), not credited.\r\n"));
}

// Gone at the very first file-list line, before anything is credited: the
// door still tells what each record got (the first may be in the list),
// and the door information file is left as the BBS wrote it.
TEST(WriteFault, AFileServerGoneAtTheFirstListLineTellsEachRecordAndCreditsNothing) {
  ScenarioResult r = RunFaultedTransfers({"Sffiles.bbs", 1, 0, false, ENOTCONN, -1});
  EXPECT_TRUE(EndedWith(
      r, 152,
      "Runtime error 152 at AppendFileListEntry (Sffiles.bbs).\r\n"
      "Drive not ready: transport endpoint is not connected (" +
          r.root +
          "/UPLOAD).\r\n"
          "\r\nThe transfer log pass ended at record 1 of 3; nothing was credited, the door "
          "information file is as it was.\r\n"
          "Corbim.log record 1 (C:\\UPLOAD\\GAME.ZIP): being listed when the door ended "
          "(look in the list), not credited.\r\n"
          "Corbim.log records 2 to 3: not listed, not credited.\r\n"));
  EXPECT_EQ(r.local.find("WriteDoorInfo"), std::string::npos) << r.local;
  EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), ts::kDoorInfo);
  EXPECT_EQ(r.File("UPLOAD/Sffiles.bbs"), FirstLines(FileList(), 1));
  EXPECT_TRUE(HiddenFiles(r, "DOOR").empty());
}

// With the volume gone before the pass, looking the transfer log up is no
// "No File Transfer recorded": the door ends with the fault.
[[noreturn]] void LogPassOnAGoneVolume() {
  StartSession();
  SimStartVolumeOutage(ENOTCONN, -1);
  ProcessTransferLog();
  PlatformExit(0);
}

TEST(WriteFault, ALookUpOnAGoneVolumeIsNoFileNotFound) {
  ts::BbsSetup setup = ThreeUploads();
  Scenario s = ts::MakeScenario(setup, kUploads);
  s.files["DOOR/Corbim.log"] = setup.logs[0];
  ScenarioResult r = RunScenario(s, LogPassOnAGoneVolume);
  EXPECT_TRUE(EndedWith(r, 152,
                        "Runtime error 152 at LookUpFile (Corbim.log).\r\nDrive not ready: "
                        "transport endpoint is not connected (" +
                            r.root + "/DOOR).\r\n"));
  EXPECT_EQ(r.local.find("No File Transfer recorded"), std::string::npos);
}

// A write-back that fails part-way through a drop file longer than one
// write, after its replacement was begun: the door ends with the report,
// the BBS's file stays as it was, and the begun replacement is removed
// although the ending skips every destructor.
TEST(WriteFault, PartWayThroughALongDropFileLeavesNoTemporaryFile) {
  ts::BbsSetup setup = ThreeUploads();
  Scenario s = ts::MakeScenario(setup, kUploads);
  s.files["DOOR/Corbim.log"] = setup.logs[0];
  std::string info = ts::kDoorInfo;
  for (int i = 0; i < 500; ++i)
    info += "A line the BBS keeps after the thirtieth, " + std::to_string(i) + "\r\n";
  s.files["DOOR/SFDOORS.DAT"] = info;
  s.sim.writeFaults = {{"SFDOORS.DAT", 2, 101, false}};
  ScenarioResult r = RunScenario(s, LogPassEntry);
  EXPECT_TRUE(EndedWith(r, 101, "Runtime error 101 at WriteDoorInfo (SFDOORS.DAT)."));
  EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), info);
  EXPECT_TRUE(HiddenFiles(r, "DOOR").empty());
}

// The area path list is written at start-up, before the caller sees anything.
TEST(WriteFault, InTheAreaPathListKeepsTheOldListAndTheCall) {
  for (bool diskFull : {false, true}) {
    Scenario s = DoorScenario();
    s.files["DOOR/Corfile.dat"] = "C:\\OLD\\LIST\r\n";
    const std::string doorInfo = s.files["DOOR/SFDOORS.DAT"];
    s.sim.writeFaults = {{"Corfile.dat", 1, 101, diskFull}};
    ScenarioResult r = RunScenario(s);
    EXPECT_TRUE(EndedWith(r, 101, "Runtime error 101 at WriteAreaPathList (Corfile.dat)."))
        << diskFull;
    EXPECT_EQ(r.File("DOOR/Corfile.dat"), "C:\\OLD\\LIST\r\n");
    EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), doorInfo);
    EXPECT_EQ(r.File("BBS/Callers.log"), "");
    EXPECT_TRUE(HiddenFiles(r, "DOOR").empty());
    ASSERT_FALSE(r.mcr.empty());
    EXPECT_EQ(r.mcr.back(), 0x03) << "the caller goes back with DTR up";
  }
}

void DoorWithReadOnlyTransferLog() {
  chmod("Corbim.log", 0444);
  DoorMain();
}

// The door only ever empties the transfer log before a transfer, which
// writes no byte; the way that fails is a log it may not replace. The
// transfer program is then never started.
TEST(WriteFault, ATransferLogThatCannotBeEmptiedEndsTheDoorBeforeTheTransfer) {
  Scenario s = DoorScenario();
  const std::string record = ts::Record('S', "C:\\FILES\\A\\GAMES.ZIP", ' ');
  s.files["DOOR/Corbim.log"] = record;
  s.files["DOOR/Bimodem.com"] = std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n";
  s.files["DOOR/Standin.txt"] = "";
  const std::string doorInfo = s.files["DOOR/SFDOORS.DAT"];
  Type(s, "\rB");
  ScenarioResult r = RunScenario(s, DoorWithReadOnlyTransferLog);
  EXPECT_TRUE(EndedWith(r, 5, "Runtime error 5 at TruncateTransferLog (Corbim.log)."));
  EXPECT_FALSE(r.Exists("DOOR/Standin.tail"));
  EXPECT_EQ(r.File("DOOR/Corbim.log"), record);
  EXPECT_EQ(r.File("DOOR/SFDOORS.DAT"), doorInfo);
  EXPECT_TRUE(HiddenFiles(r, "DOOR").empty());
}

}  // namespace
