// Reading the transfer program's log once it has ended: each file looked up
// and described, credited to the run totals, and the door information file
// written back with the raised counters.
#include "transfer/TransferLog.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/Numbers.h"
#include "handover/CallerLedger.h"
#include "handover/DoorInfo.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/dos/DosFiles.h"
#include "runtime/Ending.h"
#include "runtime/RunTimeError.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "transfer/FileList.h"
#include "transfer/UploadProgram.h"

namespace {

constexpr std::string_view kLogName = "Corbim.log";

// A byte total that would pass the 32-bit range stays at its largest value
// instead of turning negative.
int32_t AddBytes(int32_t total, int32_t size) {
  if (size > 0 && total > std::numeric_limits<int32_t>::max() - size) {
    return std::numeric_limits<int32_t>::max();
  }
  return total + size;
}

// The caller-log text of a record, or empty for a status or direction
// that credits nothing.
std::string_view EventText(char status, char direction) {
  if (status == ' ' && direction == 'R') return " was successfully uploaded using Corvane";
  if (status == ' ' && direction == 'S') return " was successfully downloaded using Corvane";
  if (status == 'D' && direction == 'R')
    return " was Finished uploaded from previous abort (Corvane)";
  if (status == 'D' && direction == 'S')
    return " was Finished downloaded From prevoius abort (Corvane)";
  if (status == 'A' && direction == 'R') return " was aborted during uploading using Corvane";
  if (status == 'A' && direction == 'S') return " was aborted during downloading using Corvane";
  return {};
}

void LogCreditedEvent(char status, char direction, const TransferFileInfo& info) {
  const std::string_view event = EventText(status, direction);
  if (Config.LogTransfers && !event.empty()) LogTransferEvent(info.NameText, event);
}

// The record in the event log: what went which way, its size, and for a
// credited upload the list it went into.
void LogRecordEvent(const XferLogRecord& record, const TransferFileInfo& info) {
  if (!EventLogOn()) return;
  const char status = record.Status();
  const char direction = record.Direction();
  std::string event;
  if (direction == 'R')
    event = status == 'A' ? "upload aborted: " : "upload credited: ";
  else if (direction == 'S')
    event = status == 'A' ? "download aborted: " : "download completed: ";
  else
    event = "record of unknown direction: ";
  event += std::string(record.Path().View()) + ", " + std::to_string(info.FileSize) + " bytes";
  if (status == 'D') event += ", finished after an earlier abort";
  if (direction == 'R' && (status == ' ' || status == 'D')) {
    if (info.SysopOnlyUpload) {
      event +=
          ", listed for the sysop only in " + std::string(Config.BbsDir.View()) + "\\Heysysop.log";
    } else {
      event += ", listed in " + std::string(Config.UploadListDir.View()) + "\\Sffiles.bbs";
    }
  }
  if (status != ' ' && status != 'D' && status != 'A') event += ", unknown status: not credited";
  LogEvent(event);
}

// The kilobyte figures of the run so far, and the door information file
// written back with them; in the same step what they gained goes into the
// ledger, when Machine.cfg names one.
void WriteCredits() {
  Session.RunUploadK = KilobyteFigure(Session.RunUploadBytes, Session.RunUploadK);
  Session.RunDownloadK = KilobyteFigure(Session.RunDownloadBytes, Session.RunDownloadK);
  WriteDoorInfo();
  CreditLedger();
}

// What each record of the pass going on got, so that a door that ends
// before the pass is over can tell the sysop what to put right.
enum class Outcome : uint8_t {
  kNotReached,  // the door ended before the record was read or settled
  kPassedOver,  // its file was not found
  kNothing,     // an aborted upload or an unknown kind: nothing to credit
  kListing,     // ended while its line or block was being written
  kListed,      // in the file list or the sysop logs, not yet counted
  kCounted,     // a download, in the run totals
  kListedCounted,
};

// The pass's records as runs of the same outcome, with the paths of each
// run's first and last record: what the report needs, in room that grows
// with the changes of outcome rather than with the records. The record
// being settled is kept apart until the pass moves on, since its outcome
// still changes; the records after it are not reached and have no path.
class PassLedger {
 public:
  void Start(uint32_t records) {
    runs_.clear();
    paths_.clear();
    records_ = records;
    committed_ = 0;
    at_ = 0;
    current_ = Outcome::kNotReached;
    currentPath_ = "";
  }
  uint32_t Records() const { return records_; }
  uint32_t At() const { return at_; }

  // Moves to record INDEX (from 0 up, or Records() once the pass is over),
  // the one before it settled as it stands.
  void MoveTo(uint32_t index) {
    if (index == at_) return;
    if (at_ < records_ && committed_ == at_) Commit();
    at_ = index;
    current_ = Outcome::kNotReached;
    currentPath_ = "";
  }
  void SetPath(std::string_view path) { currentPath_ = path; }
  void SetOutcome(Outcome outcome) {
    if (at_ < records_) current_ = outcome;
  }

  // Calls EACH(first, last, outcome, firstPath, lastPath) for every run of
  // records 0 to Records() - 1 in order, neighbours of the same outcome
  // apart only where the record being settled sits between them.
  template <typename Each>
  void ForEachRun(Each each) const {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      const uint32_t first = i == 0 ? 0 : runs_[i - 1].last + 1;
      each(first, runs_[i].last, runs_[i].outcome, PathAt(runs_[i].firstPath),
           PathAt(runs_[i].lastPath));
    }
    uint32_t next = committed_;
    if (at_ < records_ && committed_ == at_) {
      each(at_, at_, current_, currentPath_.View(), currentPath_.View());
      ++next;
    }
    if (next < records_) each(next, records_ - 1, Outcome::kNotReached, "", "");
  }

 private:
  struct Run {
    uint32_t last = 0;       // the run's last record (the first follows the run before)
    uint32_t firstPath = 0;  // where its first record's path is in paths_
    uint32_t lastPath = 0;   // and its last record's, the same for a run of one
    Outcome outcome = Outcome::kNotReached;
  };

  // The record being settled joins the last run or starts one. Only the last
  // run grows, so its last path is always the end of paths_.
  void Commit() {
    if (!runs_.empty() && runs_.back().outcome == current_) {
      Run& run = runs_.back();
      if (run.lastPath != run.firstPath) paths_.resize(run.lastPath);
      run.lastPath = static_cast<uint32_t>(paths_.size());
      run.last = at_;
    } else {
      const auto at = static_cast<uint32_t>(paths_.size());
      runs_.push_back(Run{at_, at, at, current_});
    }
    paths_ += static_cast<char>(currentPath_.View().size());
    paths_ += currentPath_.View();
    committed_ = at_ + 1;
  }
  std::string_view PathAt(uint32_t at) const {
    return std::string_view(paths_).substr(at + 1, static_cast<unsigned char>(paths_[at]));
  }

  std::vector<Run> runs_;
  std::string paths_;  // each path as its length (a byte) and its characters
  uint32_t records_ = 0;
  uint32_t committed_ = 0;  // the records in runs_
  uint32_t at_ = 0;         // the record being settled
  Outcome current_ = Outcome::kNotReached;
  BoundedText<79> currentPath_;
};

PassLedger pass;

// What the door information file holds when the pass ends early.
enum class Credits : uint8_t {
  kNone,        // nothing was credited yet: the file is as the BBS wrote it
  kWritten,     // written back with the credits so far
  kNotWritten,  // writing it back failed
};

std::string_view OutcomeText(Outcome outcome, bool credited) {
  switch (outcome) {
    case Outcome::kNotReached: return "not listed, not credited";
    case Outcome::kPassedOver: return "not found, passed over";
    case Outcome::kNothing: return "nothing to credit";
    case Outcome::kListing:
      return "being listed when the door ended (look in the list), not credited";
    case Outcome::kListed: return "listed, not credited";
    case Outcome::kCounted: return credited ? "credited" : "not credited";
    case Outcome::kListedCounted: return credited ? "listed and credited" : "listed, not credited";
  }
  return {};
}

// The pass's records in runs of the same outcome, one line a run on the
// console and on stderr: "Corbim.log records 1 to 40 (C:\UP\A.ZIP to
// C:\UP\B.ZIP): listed and credited."
void ReportPass(Credits credits) {
  const bool credited = credits == Credits::kWritten;
  ConsoleLineEnd();
  Text255 head = "The transfer log pass ended at record ";
  head += DecimalText(static_cast<int32_t>(std::min(pass.At() + 1, pass.Records())));
  head += " of ";
  head += DecimalText(static_cast<int32_t>(pass.Records()));
  switch (credits) {
    case Credits::kNone:
      head += "; nothing was credited, the door information file is as it was.";
      break;
    case Credits::kWritten: head += "; the door information file holds the credits below."; break;
    case Credits::kNotWritten: head += "; the door information file could not be written."; break;
  }
  ConsoleReport(head);
  LogEvent(head.View());
  // Neighbouring runs told the same way make one line.
  struct Line {
    uint32_t first = 0, last = 0;
    std::string_view text, firstPath, lastPath;
  };
  bool any = false;
  Line run;
  auto tell = [](const Line& told) {
    Text255 line = "Corbim.log record";
    line += told.last > told.first ? "s " : " ";
    line += DecimalText(static_cast<int32_t>(told.first + 1));
    if (told.last > told.first) {
      line += " to ";
      line += DecimalText(static_cast<int32_t>(told.last + 1));
    }
    // Records the door never read are told by number alone.
    if (!told.firstPath.empty()) {
      line += " (";
      line += told.firstPath;
      if (told.last > told.first && !told.lastPath.empty()) {
        line += " to ";
        line += told.lastPath;
      }
      line += ")";
    }
    line += ": ";
    line += told.text;
    line += ".";
    ConsoleReport(line);
    LogEvent(line.View());
  };
  pass.ForEachRun([&](uint32_t first, uint32_t last, Outcome outcome, std::string_view firstPath,
                      std::string_view lastPath) {
    const std::string_view text = OutcomeText(outcome, credited);
    if (any && text == run.text) {
      run.last = last;
      run.lastPath = lastPath;
      return;
    }
    if (any) tell(run);
    run = Line{first, last, text, firstPath, lastPath};
    any = true;
  });
  if (any) tell(run);
}

// The duty of an ending before the pass credited anything: a record may
// already be in the file list, so what each got is told all the same.
void ReportPassUncredited() { ReportPass(Credits::kNone); }

// When writing the credits back fails too, that failure ends the door from
// inside the duty below: it reports then that nothing was credited.
void ReportPassNotCredited() { ReportPass(Credits::kNotWritten); }

// The duty of an ending in the middle of the pass once something is
// credited: the credits so far are written back, and what each record got
// is told.
void EndPassEarly() {
  SetEndingDuty(ReportPassNotCredited);
  WriteCredits();
  SetEndingDuty(nullptr);
  ReportPass(Credits::kWritten);
  RunUploadPrograms();
}

void SetOutcome(Outcome outcome) { pass.SetOutcome(outcome); }

}  // namespace

int32_t KilobyteFigure(int32_t bytes, int32_t kept) {
  if (bytes <= 0) return kept;
  return WholeKilobytes(bytes, 1000);
}

void LogTransferEvent(std::string_view nameText, std::string_view eventText) {
  Text255 line("        ");
  line += nameText;
  line += eventText;
  AppendCallersLog(line, 70);
}

bool CheckTransferLog() {
  TransferFileInfo log;
  LookUpFile(kLogName, log);
  if (log.FileSize != 0) return true;

  SetLocalColor(Pc::LightGreen);
  ConsoleLineEnd();
  ConsoleWrite("No File Transfer recorded, No Records to update!");
  ConsoleLineEnd();
  ConsoleLineEnd();
  screen::SetColor(Pc::Green);
  SendToCaller(PadRight("", 80));
  SendToCaller(PadRight("No File Transfer recorded, No records to update!", 80));
  SendToCaller(PadRight("", 80));
  return false;
}

void CreditLogRecord(const XferLogRecord& record, TransferFileInfo& info) {
  const char status = record.Status();
  const char direction = record.Direction();
  const bool completed = status == ' ' || status == 'D';
  const bool aborted = status == 'A';

  if (completed && direction == 'R') {
    SetOutcome(Outcome::kListing);
    if (info.SysopOnlyUpload) {
      LogSysopUpload(info);
    } else {
      AppendFileListEntry(info);
    }
    SetOutcome(Outcome::kListed);
    ++Session.RunUploads;
    Session.RunUploadBytes = AddBytes(Session.RunUploadBytes, info.FileSize);
    NoteCreditedUpload(record, info);
  } else if (completed && direction == 'S') {
    ++Session.RunDownloads;
    ++Session.RunDownloadsCompleted;
    // DlToday rises with the completed downloads only: an aborted download
    // and its later finish are one file, and must not use up two of the
    // caller's downloads for the day.
    ++Session.DlToday;
    Session.RunDownloadBytes = AddBytes(Session.RunDownloadBytes, info.FileSize);
  } else if (aborted && direction == 'S' && Machine().transfer != TransferMode::kZmodem) {
    // The door's own ZMODEM run knows a download that did not get through,
    // and counts it nothing; a transfer program's aborted download counts
    // the file that was offered.
    ++Session.RunDownloads;
    Session.RunDownloadBytes = AddBytes(Session.RunDownloadBytes, info.FileSize);
  } else {
    SetOutcome(Outcome::kNothing);
    LogCreditedEvent(status, direction, info);
    return LogRecordEvent(record, info);
  }
  SetOutcome(direction == 'R' ? Outcome::kListedCounted : Outcome::kCounted);
  SetEndingDuty(EndPassEarly);
  LogCreditedEvent(status, direction, info);
  LogRecordEvent(record, info);
}

void ProcessTransferLog() {
  ComFlushRx(Session.PortNumber);
  CheckCarrier();
  if (!CheckTransferLog()) return;

  DosFileReader log;
  CheckDos(log.Open(kLogName), "ProcessTransferLog", kLogName);
  uint32_t size = 0;
  CheckDos(log.Size(&size), "ProcessTransferLog", kLogName);
  const uint32_t records = size / kXferLogRecordSize;

  // A door information file that cannot be written back ends the door
  // before any record is credited, rather than after.
  CheckDoorInfoUnchanged();

  TransferFileInfo info;
  XferLogRecord record;
  // Every record's work names the same few directories (the uploads', the
  // upload list's, the BBS's, the door's): each is looked at once for the
  // pass. One that goes away meanwhile still ends the door with error 3, at
  // the append into it; an upload in it is not found.
  DosRememberDirectories(true);
  pass.Start(records);
  // From the first record on, an ending before the pass is over tells what
  // each record got; from the first credit on, it also gives the BBS what
  // was credited.
  if (records > 0) SetEndingDuty(ReportPassUncredited);
  for (uint32_t i = 0; i < records; ++i) {
    pass.MoveTo(i);
    CheckCarrier();
    if (!ReadXferLogRecord(log, &record)) break;
    pass.SetPath(record.Path().View());
    if (VerifyTransfer(record, info)) {
      CreditLogRecord(record, info);
    } else {
      pass.SetOutcome(Outcome::kPassedOver);
      LogEvent("file not found: " + std::string(record.Path().View()) +
               (record.Direction() == 'R'   ? " (upload)"
                : record.Direction() == 'S' ? " (download)"
                                            : "") +
               ", not credited");
    }
  }
  pass.MoveTo(records);
  DosRememberDirectories(false);
  CheckDos(log.Close(), "ProcessTransferLog", kLogName);
  // A log too short for one whole record transferred nothing: the door
  // information file stays as it was.
  if (records == 0) return;

  // The write-back failing tells what each record got, as in the pass.
  SetEndingDuty(ReportPassNotCredited);
  WriteCredits();
  SetEndingDuty(nullptr);
  // Once the credits are written back: the upload program cannot hold them up.
  RunUploadPrograms();

  ComFlushRx(Session.PortNumber);
  if (Session.ReportedToSysop) TimeoutEnding();
}
