// Reading the transfer program's log once it has ended: each file looked up
// and described, credited to the run totals, and the door information file
// written back with the raised counters.
#include "transfer/TransferLog.h"

#include <limits>
#include <string>

#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "platform/EventLog.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "handover/DoorInfo.h"
#include "runtime/Ending.h"
#include "runtime/RunTimeError.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "transfer/FileList.h"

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
  if (status == 'D' && direction == 'R') return " was Finished uploaded from previous abort (Corvane)";
  if (status == 'D' && direction == 'S') return " was Finished downloaded From prevoius abort (Corvane)";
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
  if (direction == 'R') event = status == 'A' ? "upload aborted: " : "upload credited: ";
  else if (direction == 'S') event = status == 'A' ? "download aborted: " : "download completed: ";
  else event = "record of unknown direction: ";
  event += std::string(record.Path().View()) + ", " + std::to_string(info.FileSize) + " bytes";
  if (status == 'D') event += ", finished after an earlier abort";
  if (direction == 'R' && (status == ' ' || status == 'D')) {
    if (info.SysopOnlyUpload) {
      event += ", listed for the sysop only in " + std::string(Config.BbsDir.View()) + "\\Heysysop.log";
    } else {
      event += ", listed in " + std::string(Config.UploadListDir.View()) + "\\Sffiles.bbs";
    }
  }
  if (status != ' ' && status != 'D' && status != 'A') event += ", unknown status: not credited";
  LogEvent(event);
}

// The kilobyte figures of the run so far, and the door information file
// written back with them.
void WriteCredits() {
  Session.RunUploadK = KilobyteFigure(Session.RunUploadBytes, Session.RunUploadK);
  Session.RunDownloadK = KilobyteFigure(Session.RunDownloadBytes, Session.RunDownloadK);
  WriteDoorInfo();
}

}  // namespace

int32_t KilobyteFigure(int32_t bytes, int32_t kept) {
  if (bytes <= 0) return kept;
  return bytes <= 1000 ? 1 : bytes / 1000;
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
    if (info.SysopOnlyUpload) {
      LogSysopUpload(info);
    } else {
      AppendFileListEntry(info);
    }
    ++Session.RunUploads;
    Session.RunUploadBytes = AddBytes(Session.RunUploadBytes, info.FileSize);
  } else if (completed && direction == 'S') {
    ++Session.RunDownloads;
    ++Session.RunDownloadsCompleted;
    // DlToday rises with the completed downloads only: an aborted download
    // and its later finish are one file, and must not use up two of the
    // caller's downloads for the day.
    ++Session.DlToday;
    Session.RunDownloadBytes = AddBytes(Session.RunDownloadBytes, info.FileSize);
  } else if (aborted && direction == 'S') {
    ++Session.RunDownloads;
    Session.RunDownloadBytes = AddBytes(Session.RunDownloadBytes, info.FileSize);
  } else {
    LogCreditedEvent(status, direction, info);
    return LogRecordEvent(record, info);
  }
  // From the first credit on, an ending before the pass is over still
  // gives the BBS what was credited.
  SetEndingDuty(WriteCredits);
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

  TransferFileInfo info;
  XferLogRecord record;
  // Every record's work names the same few directories (the uploads', the
  // upload list's, the BBS's, the door's): each is looked at once for the
  // pass. One that goes away meanwhile still ends the door with error 3, at
  // the append into it; an upload in it is not found.
  DosRememberDirectories(true);
  for (uint32_t i = 0; i < records; ++i) {
    CheckCarrier();
    if (!ReadXferLogRecord(log, &record)) break;
    if (VerifyTransfer(record, info)) {
      CreditLogRecord(record, info);
    } else {
      LogEvent("file not found: " + std::string(record.Path().View()) +
               (record.Direction() == 'R' ? " (upload)" : record.Direction() == 'S' ? " (download)" : "") +
               ", not credited");
    }
  }
  DosRememberDirectories(false);
  CheckDos(log.Close(), "ProcessTransferLog", kLogName);
  // A log too short for one whole record transferred nothing: the door
  // information file stays as it was.
  if (records == 0) return;

  SetEndingDuty(nullptr);
  WriteCredits();

  ComFlushRx(Session.PortNumber);
  if (Session.ReportedToSysop) TimeoutEnding();
}
