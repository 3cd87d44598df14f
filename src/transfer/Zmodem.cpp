// The ZMODEM mode of key B: no outside transfer program to set up. The
// downloads the caller chose go in one batch of lrzsz's sz, his uploads
// come with rz, and each file's fate is written to Corbim.log as the
// transfer program would write it, so the pass credits as after any run.
#include "transfer/Zmodem.h"

#include <string>

#include "handover/Startup.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/ZmodemRun.h"
#include "runtime/RunTimeError.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "transfer/AutoLogOff.h"
#include "transfer/Bimodem.h"
#include "transfer/Limits.h"
#include "transfer/TransferLog.h"
#include "transfer/XferLogRecord.h"

namespace {

constexpr char kTransferLogName[] = "Corbim.log";
// As for Bimodem.com: the caller's minutes left and a grace of 5 minutes.
constexpr uint32_t kTransferGraceMinutes = 5;

uint32_t LimitSeconds() {
  return (static_cast<uint32_t>(Session.MinutesRemaining) + kTransferGraceMinutes) * 60;
}

// "  Please, start your ZMODEM download now !" and what starts it, on both
// screens, each caller line filled to 80 columns.
void ShowStartScreen(bool upload) {
  screen::Piece(Pc::LightBlue, kBlankLine, "");
  SendToCaller(kBlankLine);
  ConsoleWrite(Session.UserName);
  ConsoleLineEnd();
  const std::string_view lead = "  Please, start your ";
  const std::string_view what = upload ? "ZMODEM upload" : "ZMODEM download";
  const Text255 tail = PadRight(" now !", 80 - lead.size() - what.size());
  screen::Pieces({{Pc::LightBlue, lead}, {Pc::LightRed, what}, {Pc::LightBlue, tail, " now !"}});
  ConsoleLineEnd();
  const char* how = upload ? "  Send your files from your terminal's upload menu, or run sz FILE..."
                           : "  Most terminals begin it by themselves; under a plain one, run rz.";
  Text255 line = PadRight(how, 80);
  screen::Piece(Pc::Cyan, line, how);
  ConsoleLineEnd();
}

// The line goes to a program: nothing queued may be lost, and the door's
// next words start in column 1 once it is back.
int LendLineFor(bool upload, std::vector<ZmodemSendFile>* files,
                std::vector<ZmodemReceived>* placed, std::vector<std::string>* notes,
                std::string* note) {
  // What the download's receiver said last may still come: what arrives
  // while the upload screen goes out is the download's tail, and is dropped.
  if (upload) {
    Delay(500);
    ComFlushRx(Session.PortNumber);
  }
  DrainOutput();
  ComClose(Session.PortNumber, false);
  const int result = upload ? DosZmodemReceive(std::string(Config.UploadListDir.View()),
                                               LimitSeconds(), placed, notes)
                            : DosZmodemSend(files, LimitSeconds(), note);
  OpenCallerPort();
  // sz that gave up waiting for the receiver's last ZFIN ends without its
  // "OO", and the receiver then says ZFIN again for half a minute, which
  // would end the upload's rz at once: the door says "OO" for it.
  if (!upload) {
    SendCharToCaller('O');
    SendCharToCaller('O');
  }
  SendCharToCaller(13);
  SendCharToCaller(10);
  return result;
}

void TellSysop(const std::string& text) {
  if (text.empty()) return;
  SetLocalColor(Pc::LightRed);
  ConsoleReport(text);
  LogEvent(text);
}

void AppendRecord(char direction, std::string_view path, char status) {
  const XferLogRecord record = MakeXferLogRecord(direction, path, status);
  CheckDos(DosAppend(kTransferLogName, std::string_view(reinterpret_cast<const char*>(record.raw),
                                                        sizeof record.raw)),
           "RunZmodemTransfer", kTransferLogName);
}

}  // namespace

void RunZmodemTransfer(const std::vector<ChosenDownload>& downloads, bool upload) {
  std::vector<ZmodemSendFile> files;
  files.reserve(downloads.size());
  for (const ChosenDownload& chosen : downloads)
    files.push_back({std::string(chosen.DosPath.View()), std::string(chosen.Name.View()), false});
  if (!files.empty()) {
    ShowStartScreen(false);
    std::string note;
    LendLineFor(false, &files, nullptr, nullptr, &note);
    TellSysop(note);
    // Every offered file has its record: one that did not get through is
    // aborted, and the pass credits it nothing in this mode.
    for (const ZmodemSendFile& file : files) AppendRecord('S', file.dosPath, file.sent ? ' ' : 'A');
  }
  if (upload) {
    ShowStartScreen(true);
    std::vector<ZmodemReceived> placed;
    std::vector<std::string> notes;
    LendLineFor(true, nullptr, &placed, &notes, nullptr);
    for (const std::string& note : notes) TellSysop("rz: " + note);
    std::string dir(Config.UploadListDir.View());
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    for (const ZmodemReceived& arrival : placed) {
      LogEvent("received \"" + arrival.callerName + "\" as " + dir + arrival.dosName);
      AppendRecord('R', dir + arrival.dosName, ' ');
    }
  }
  ShowUpdatingRecords();
  ProcessTransferLog();
}

bool RunZmodem() {
  TruncateTransferLog();
  if (Session.MinutesRemaining <= 0) return false;
  CheckDailyDownloads();
  if (Session.PortNumber != 0) CheckCarrier();
  ComFlushRx(Session.PortNumber);
  ClearCallerScreen();
  ConsoleClear();
  CheckRatio();
  const std::vector<ChosenDownload> downloads = ChooseDownloads();
  const bool upload = AskAlsoUpload();
  if (downloads.empty() && !upload) return true;
  if (Config.LogoffAllowed) AskAutoLogOff();
  if (upload) ShowUploadNote();
  RunZmodemTransfer(downloads, upload);
  if (Config.LogoffAllowed && Session.AutoLogOffChosen) AutoLogOff();
  return true;
}
