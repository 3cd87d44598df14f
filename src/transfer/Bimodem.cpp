// The transfer session: the door hands the line to the outside transfer
// program for the length of one run and keeps the modem call up meanwhile.
#include "transfer/Bimodem.h"

#include <string>

#include "handover/CallerLedger.h"
#include "handover/Startup.h"
#include "platform/Console.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "transfer/AutoLogOff.h"
#include "transfer/Limits.h"
#include "transfer/TransferLog.h"

namespace {

constexpr char kTransferProgram[] = "Bimodem.com";
constexpr char kTransferLogName[] = "Corbim.log";
// The transfer program is told the caller's minutes left and should end by
// then; one that runs on is ended this long after them, with its group.
constexpr uint32_t kTransferGraceMinutes = 5;

void ShowStartInstruction() {
  screen::Piece(Pc::LightBlue, kBlankLine, "");
  SendToCaller(kBlankLine);
  SendToCaller("  Please, Start");
  ConsoleWrite(Session.UserName);
  ConsoleLineEnd();
  ConsoleWrite("  Please, Start");
  screen::Pieces({{Pc::LightRed, " Remote Bimodem "},
                  {Pc::LightBlue, "on your end from, "},
                  {Pc::LightRed, "Bimenu !                          |", "Bimenu !"}});
  ConsoleLineEnd();
}

void ReportFailedStart(int error) {
  const char* why =
      error == kDosFileNotFound   ? "it is not in the door's directory"
      : error == kDosPathNotFound ? "the interpreter of its #! line or run .com is missing"
      : error == kDosAccessDenied ? "access denied"
      : error == kDosInvalidFormat
          ? "not a Linux executable, and Machine.cfg sets no run .com that runs it"
      : error == kDosTooManyOpenFiles ? "the system could not start another process"
      : error == kDosDriveNotReady    ? "the drive is not ready (its file server does not answer)"
      : error == kDosHardwareFailure  ? "a hardware failure (the disk gave an input/output error)"
      : error == kDosInvalidDrive     ? "its drive is not in Machine.cfg's drive table"
                                      : "it could not be run";
  SetLocalColor(Pc::LightRed);
  ConsoleWrite("Bimodem.com could not be started: ");
  ConsoleWrite(why);
  ConsoleWrite(" (DOS error ");
  ConsoleWrite(std::to_string(error));
  ConsoleWrite(").");
  ConsoleLineEnd();
  // A fault of the machine is told with its cause and folder.
  if (error == kDosDriveNotReady || error == kDosHardwareFailure) {
    const std::string cause = DosFaultText();
    if (!cause.empty()) {
      ConsoleWrite(cause + ".");
      ConsoleLineEnd();
    }
  }
}

}  // namespace

void ShowUpdatingRecords() {
  for (int i = 0; i < 3; ++i) {
    SendToCaller(kBlankLine);
    ConsoleLineEnd();
  }
  ComFlushRx(Session.PortNumber);
  SendToCaller(kBlankLine);
  Text255 notice = PadRight("Updating Your Records", 80);
  screen::Piece(Pc::Yellow, notice, notice);
  ConsoleLineEnd();
  SendToCaller(kBlankLine);
}

BoundedText<80> BimodemCommandTail() {
  BoundedText<80> tail = "/\x10 Corbim.log/T ";
  std::string_view minutes = Session.MinutesRemainingText.View();
  while (!minutes.empty() && minutes.front() == ' ') minutes.remove_prefix(1);
  for (std::size_t n = minutes.size(); n < 3; ++n) tail += ' ';
  tail += minutes;
  tail += "/B ";
  tail += Session.BaudText.View().substr(0, 4);
  return tail;
}

void TruncateTransferLog() {
  DosTextWriter log;
  CheckDos(log.Create(kTransferLogName), "TruncateTransferLog", kTransferLogName);
  CheckDos(log.Close(), "TruncateTransferLog", kTransferLogName);
}

bool RunBimodem() {
  // The list of download directories the program reads (Corfile.dat),
  // written at start-up, goes to the disk before it runs.
  CheckDos(DosSyncDeferred(), "RunBimodem", "Corfile.dat");
  TruncateTransferLog();
  if (Session.MinutesRemaining <= 0) return false;
  BoundedText<80> tail = BimodemCommandTail();

  // What another node of this caller credited since counts against him too.
  TakeLedgerCounts();
  CheckDailyDownloads();
  if (Session.PortNumber != 0) CheckCarrier();
  ComFlushRx(Session.PortNumber);
  if (Config.LogoffAllowed) AskAutoLogOff();
  ClearCallerScreen();
  ConsoleClear();
  CheckRatio();
  ShowStartInstruction();
  ShowUploadNote();

  // Nothing queued may be lost: closing the port frees the transmit ring.
  DrainOutput();
  ComClose(Session.PortNumber, false);
  // A failed start and the program's exit code change nothing for the
  // caller: the log then holds no records. The sysop hears of a failed start.
  const uint32_t limitSeconds =
      (static_cast<uint32_t>(Session.MinutesRemaining) + kTransferGraceMinutes) * 60;
  const int started = DosExec(kTransferProgram, tail, limitSeconds);
  OpenCallerPort();
  if (started != kDosOk) ReportFailedStart(started);

  ShowUpdatingRecords();
  ProcessTransferLog();
  if (Config.LogoffAllowed && Session.AutoLogOffChosen) AutoLogOff();
  return true;
}
