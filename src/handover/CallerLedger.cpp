#include "handover/CallerLedger.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/LedgerFile.h"
#include "platform/MachineConfig.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/SessionState.h"

namespace {

// What the run has put into the ledger so far: each credit step adds what
// the run totals gained since, so a transfer counts once however many
// write-backs the run makes.
LedgerCounts recorded;

LedgerKey CallerKey() {
  LedgerKey key;
  key.name = std::string(Session.UserName.View());
  // DORINFOn.DEF has no user number; the other kinds give the host's.
  if (Session.DoorInfo.Kind != DoorInfoKind::kDorInfo) key.userNumber = Session.UserId;
  return key;
}

// The door's date, as the ledger's day counters are kept.
std::string Today() {
  const DosDate date = GetDate();
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date.year}, unsigned{date.month},
                unsigned{date.day});
  return text;
}

int ErrorCode(LedgerFault fault, int otherwise) {
  switch (fault) {
    case LedgerFault::kDamaged: return kDosInvalidFormat;
    case LedgerFault::kRefused: return kDosAccessDenied;
    default: return otherwise;
  }
}

[[noreturn]] void EndForLedger(const std::string& error, LedgerFault fault, int otherwise,
                               std::string_view routine) {
  ConsoleReport(error);
  LogEvent(error);
  RunTimeErrorAt(ErrorCode(fault, otherwise), routine, "ledger");
}

int16_t Higher16(int16_t drop, int64_t ledger) {
  return static_cast<int16_t>(std::max<int64_t>(drop, std::min<int64_t>(ledger, INT16_MAX)));
}

int32_t Higher32(int32_t drop, int64_t ledger) {
  return static_cast<int32_t>(std::max<int64_t>(drop, std::min<int64_t>(ledger, INT32_MAX)));
}

}  // namespace

void TakeLedgerCounts() {
  const std::string& path = Machine().ledger;
  if (path.empty()) return;
  LedgerCounts counts;
  std::string error;
  LedgerFault fault = LedgerFault::kNone;
  if (!LedgerRead(path, CallerKey(), Today(), &counts, &error, &fault)) {
    EndForLedger(error, fault, kDosReadFault, "ReadLedger");
  }
  // What others credited (earlier calls, other nodes): the ledger less what
  // this run put into it. The session holds the counts before this run
  // beside the run's own totals, so those are what is raised.
  SessionState& s = Session;
  const int16_t dlToday = s.DlToday;
  const int16_t runFiles = static_cast<int16_t>(s.DlToday - s.DoorInfo.DlTodayRead);
  s.DoorInfo.DlTodayRead =
      Higher16(s.DoorInfo.DlTodayRead, counts.filesToday - recorded.filesToday);
  s.DlToday = static_cast<int16_t>(s.DoorInfo.DlTodayRead + runFiles);
  s.BytesToday = Higher32(s.BytesToday, counts.bytesToday - recorded.bytesToday);
  s.TotalUploads = Higher16(s.TotalUploads, counts.uploads - recorded.uploads);
  s.TotalDownloads = Higher16(s.TotalDownloads, counts.downloads - recorded.downloads);
  if (EventLogOn()) {
    LogEvent("ledger: " + std::to_string(counts.filesToday) + " files today (drop file " +
             std::to_string(dlToday) + "), " + std::to_string(counts.uploads) + " uploads, " +
             std::to_string(counts.downloads) + " downloads in all; the door counts " +
             std::to_string(s.DlToday) + " today, " + std::to_string(s.TotalUploads) + " and " +
             std::to_string(s.TotalDownloads));
  }
}

void CreditLedger() {
  const std::string& path = Machine().ledger;
  if (path.empty()) return;
  const SessionState& s = Session;
  LedgerCounts now;
  now.filesToday = s.DlToday - s.DoorInfo.DlTodayRead;
  now.bytesToday = s.RunDownloadBytes;
  now.uploads = s.RunUploads;
  now.downloads = s.RunDownloads;
  now.uploadK = s.RunUploadK;
  now.downloadK = s.RunDownloadK;
  LedgerCounts delta;
  delta.filesToday = now.filesToday - recorded.filesToday;
  delta.bytesToday = now.bytesToday - recorded.bytesToday;
  delta.uploads = now.uploads - recorded.uploads;
  delta.downloads = now.downloads - recorded.downloads;
  delta.uploadK = now.uploadK - recorded.uploadK;
  delta.downloadK = now.downloadK - recorded.downloadK;
  if (delta.filesToday == 0 && delta.bytesToday == 0 && delta.uploads == 0 &&
      delta.downloads == 0 && delta.uploadK == 0 && delta.downloadK == 0)
    return;
  std::string error;
  LedgerFault fault = LedgerFault::kNone;
  if (!LedgerAdd(path, CallerKey(), Today(), delta, &error, &fault)) {
    EndForLedger(error, fault, kDosWriteFault, "CreditLedger");
  }
  recorded = now;
}
