#include "transfer/Limits.h"

#include <string_view>

#include "base/BoundedText.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "runtime/Ending.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"
#include "transfer/TransferName.h"

namespace {

constexpr std::string_view kDailyLimitLog =
    "        Corvane Terminated - Downloads per Day exceeded.";
constexpr std::string_view kRatioLog =
    "        Corvane Terminated - Uploads\\Download Ratio exceeded.";

void CallerBlankLine() { SendToCaller(kBlankLine); }

// The caller's short name is the caller's own text: it is sent literally.
void ShortNamePiece(ColorIndex color) { screen::DataPiece(color, Session.ShortName); }

}  // namespace

int16_t UploadsSoFar() { return static_cast<int16_t>(Session.TotalUploads + Session.RunUploads); }
int16_t DownloadsSoFar() {
  return static_cast<int16_t>(Session.TotalDownloads + Session.RunDownloads);
}

int32_t RatioExcess(int16_t uploads, int32_t downloads, int16_t ratioLimit) {
  if (uploads < 0) return 0;
  const int16_t counted = uploads == 0 ? int16_t{1} : uploads;
  // The allowance is kept in 16 bits and wraps, as the door always held it.
  const int32_t product = int32_t{ratioLimit} * counted;
  const int16_t allowed = static_cast<int16_t>(product);
  if (allowed < 0 || downloads < 0 || downloads <= allowed) return 0;
  return downloads - allowed;
}

bool RatioAllows(int16_t uploads, int16_t downloads, int16_t ratioLimit) {
  return RatioExcess(uploads, downloads, ratioLimit) == 0;
}

// Reaching the day's limit ends the door at once: the BBS takes the caller
// back still connected, and the door information file is left as it is.
void CheckDailyDownloads() {
  if (Session.DlToday < Session.DlPerDay) return;
  EventLogEnding("downloads per day used up");

  CallerBlankLine();
  ConsoleLineEnd();
  ShortNamePiece(Pc::Yellow);
  screen::SetColor(Pc::LightRed);
  SendToCaller(PadRight(" You have exceeded your download per day limit.", 50));
  SendToCaller("|");
  ConsoleWrite(" You have exceeded your download per day limit.");
  ConsoleLineEnd();
  SendToCaller(PadRight("You are being Returned to Spitfire.", 80));
  ConsoleWrite("You Are being returned to Spitfire.");
  ConsoleLineEnd();
  ConsoleLineEnd();
  CallerBlankLine();

  ComClose(Session.PortNumber, false);
  AppendCallersLog(kDailyLimitLog);
  EndDoor(0);
}

void CheckRatio() {
  if (RatioAllows(UploadsSoFar(), DownloadsSoFar(), Config.RatioLimit)) return;
  EventLogEnding("upload/download ratio exceeded");

  CallerBlankLine();
  ConsoleLineEnd();
  ShortNamePiece(Pc::LightRed);
  screen::SetColor(Pc::Yellow);
  SendToCaller(", Your Upload/Download Ratio has been exceeded !");
  ConsoleWrite(", Your Upload/Download Ratio has been exceeded !");
  SendToCaller(PadRight("", 40));
  ConsoleLineEnd();
  SendToCaller(" |");
  ConsoleLineEnd();
  CallerBlankLine();

  screen::SetColor(Pc::LightBlue);
  Text255 expired = "Your privilege to use Corvane and ";
  expired += TransferName();
  expired += " has Expired,";
  expired = PadRight(expired, 80);
  SendToCaller(expired);
  ConsoleWrite(expired);
  const Text255 upload =
      PadRight("You will be returned to Spitfire Where you will need to Upload some files", 80);
  SendToCaller(upload);
  ConsoleWrite(upload);
  SendToCaller(PadRight("to have your Privilege restored.", 80));
  ConsoleWrite(PadRight("to have you Privilege restored.", 80));
  ConsoleLineEnd();
  CallerBlankLine();

  WaitForEnter();

  const Text255 returning = PadRight("Returning to Spitfire BBS.", 80);
  SendToCaller(returning);
  ConsoleWrite(returning);

  AppendCallersLog(kRatioLog);
  ComClose(Session.PortNumber, false);
  EndDoor(0);
}
