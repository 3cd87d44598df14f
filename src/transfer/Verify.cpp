// Upload verification: the directory search, the result on both screens,
// and the description an upload is listed with.
#include "transfer/Verify.h"

#include <cstdint>
#include <limits>
#include <string>
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/CallerLog.h"
#include "terminal/Colors.h"
#include "terminal/Draw.h"
#include "terminal/Input.h"
#include "terminal/Output.h"

namespace {

// The description field's first 40 characters are the description the door
// lists; the rest of the field is not used.
constexpr std::size_t kDescriptionUsed = 40;
constexpr std::size_t kShortestDescription = 10;

constexpr char kEmptyEntry = '~';

std::string Joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out(a);
  out += b;
  out += c;
  return out;
}

BoundedText<2> NumberText(int value) { return BoundedText<2>(std::to_string(value)); }

void ShowNotFound(const XferLogRecord& record) {
  auto nameField = Neutralised<XferLogRecord::kPathWidth>(record.PathField());
  screen::DataPiece(13, nameField);
  ConsoleWrite(" not found, You are not credited for this transfer.");
  SendToCaller(" not found, You are not credited for the transfer." + std::string(35, ' ') + "|");
  SendToCaller(kBlankLine);
  SendToCaller(kBlankLine);
  ConsoleLineEnd();
  ConsoleLineEnd();
}

void ShowResult(const XferLogRecord& record, const TransferFileInfo& info) {
  const char direction = record.Direction();
  const bool completed = record.Status() == ' ';

  screen::Piece(Pc::Brown, kBlankLine, "");
  ConsoleLineEnd();
  if (direction == 'R' && info.SysopOnlyUpload) {
    screen::Piece(Pc::Brown, PadRight(" Sysop will be Alerted on this Upload !", 80),
                  " Sysop will be alerted on this Upload !");
    ConsoleLineEnd();
  }
  if (direction == 'R') screen::Piece(Pc::Brown, "  Recieved File ", "Recieved File ");
  if (direction == 'S') screen::Piece(Pc::Brown, "  Sent File ", "Sent File ");

  screen::DataPiece(12, TrimRight(info.FoundName));
  if (completed) {
    screen::Piece(Pc::LightRed, Joined(PadRight(" Verified.", 66), "|"), " Verified.");
  } else {
    screen::Piece(Pc::LightRed, Joined(PadRight(" Aborted.", 67), "|"), " Aborted.");
  }
  ConsoleLineEnd();
  ConsoleLineEnd();
  screen::Piece(Pc::LightRed, kBlankLine, "");

  if (completed && direction == 'R') {
    screen::DataPiece(11, Session.ShortName);
    screen::Piece(Pc::LightGreen, ", Thanks for Sending ", ", Thanks for Sending ");
    screen::DataPiece(11, info.FoundName);
    screen::Piece(Pc::LightCyan, std::string(60, ' ') + "|", "");
    ConsoleLineEnd();
  }
}

void ShowDescriptionRequest(const TransferFileInfo& info) {
  screen::DataPiece(15, Session.ShortName);
  screen::Piece(Pc::LightCyan, ", Your File Description for ", ", Your File Description for ");
  screen::DataPiece(11, info.NameText);
  screen::Piece(Pc::LightCyan, Joined(" is inadequate." + std::string(40, ' '), "|", kBlankLine),
                " is inadequate.");
  ConsoleLineEnd();
  ConsoleLineEnd();

  screen::Piece(
      Pc::Yellow,
      PadRight("You can upload a File to Sysop only by putting a Backslash < \\ > as the", 80),
      "You can upload a File to Sysop only by putting a Backslash < \\ > as the");
  ConsoleLineEnd();
  screen::Piece(Pc::Yellow, PadRight("First Character in the File Description !", 80),
                "First character in the File Description !");
  ConsoleLineEnd();
  screen::Piece(Pc::Yellow, kBlankLine, "");
  ConsoleLineEnd();

  const Text255 reenter =
      PadRight("You will have to reenter the Description, It must be at least 10 chars long.", 80);
  screen::Piece(Pc::Red, Joined(reenter, kBlankLine), reenter);
  ConsoleLineEnd();
  screen::Piece(Pc::LightMagenta, PadRight("PRESS ENTER, when finished.", 80),
                "PRESS ENTER, when finished.");
  ConsoleLineEnd();
  const Text255 ruler = PadRight("1.........10........20........30.......40", 80);
  screen::Piece(Pc::Yellow, ruler, ruler);

  screen::SetColor(Pc::LightCyan);
}

void ShowDescriptionThanks() {
  screen::Piece(Pc::LightGreen, PadRight("   File Description Recieved.", 80),
                "File Description Recieved.");
  ConsoleLineEnd();
  screen::Piece(Pc::Red, "   ", "   ");
  screen::DataPiece(4, Session.ShortName);
  screen::Piece(Pc::LightGrey,
                Joined(PadRight(", Thanks for your cooperation.", 62), kBlankLine, "|"),
                ", Thanks for your cooperation.");
  ConsoleLineEnd();
}

}  // namespace

bool PlainRecordedPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.remove_prefix(1);
  for (;;) {
    std::size_t end = path.find_first_of("\\/");
    std::string_view part = path.substr(0, end);
    // Trailing blanks of a name part are not part of the name.
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    path.remove_prefix(end + 1);
  }
}

void LookUpFile(std::string_view path, TransferFileInfo& info) {
  // A recorded path names one file: a wildcard in it could match, and credit,
  // a different file, and a "." or ".." part could lead out of the upload
  // directory to another area's file, so such a path is not found.
  if (path.find_first_of("*?") != std::string_view::npos || !PlainRecordedPath(path)) {
    info.FileSize = -kDosFileNotFound;
    return;
  }
  DosFindResult found;
  int error = DosFindFirst(path, &found);
  // A look-up the machine could not make (the volume gone) finds nothing
  // out about the file: it is no "not found", and nothing is passed over.
  if (error == kDosDriveNotReady || error == kDosHardwareFailure)
    RunTimeErrorAt(error, "LookUpFile", path);
  if (error != kDosOk) {
    info.FileSize = -error;
    return;
  }
  info.FoundName = Neutralised<12>(std::string_view(found.name));
  // A file beyond the 32-bit range is credited as the largest size the
  // counters hold, not as a negative one.
  constexpr uint32_t kLargest = std::numeric_limits<int32_t>::max();
  info.FileSize = static_cast<int32_t>(found.size > kLargest ? kLargest : found.size);
  const uint16_t date = static_cast<uint16_t>(found.packedTime >> 16);
  info.FileYear = static_cast<int16_t>(((date >> 9) + 80) % 100);
  info.FileMonth = static_cast<int16_t>((date >> 5) & 0x0F);
  info.FileDay = static_cast<int16_t>(date & 0x1F);
}

void SetFileTexts(TransferFileInfo& info) {
  info.NameText = info.FoundName;
  info.SizeText = std::to_string(info.FileSize);
  info.YearText = NumberText(info.FileYear);
  info.MonthText = NumberText(info.FileMonth);
  info.DayText = NumberText(info.FileDay);
}

bool VerifyTransfer(const XferLogRecord& record, TransferFileInfo& info) {
  if (!PlainRecordedPath(record.Path())) {
    // The sysop hears why: such a record is a transfer program passing on
    // a name the caller chose, or a forged record.
    SetLocalColor(Pc::LightRed);
    ConsoleWrite("Recorded path with a . or .. part or an empty name, not looked up:");
    ConsoleLineEnd();
  }
  LookUpFile(record.Path(), info);
  if (info.FileSize <= 0) {
    ShowNotFound(record);
    return false;
  }

  SetFileTexts(info);
  info.Description =
      Neutralised<kDescriptionUsed>(record.Description().View().substr(0, kDescriptionUsed));

  if (record.Direction() == 'R') {
    if (record.Status() == ' ') {
      if (info.Description == std::string(kDescriptionUsed, ' ')) AskDescription(info);
      while (info.Description.Length() < kShortestDescription) AskDescription(info);
    }
    info.SysopOnlyUpload = !info.Description.Empty() && info.Description[0] == '\\';
    if (Config.TitleCaseDescriptions) TitleCaseDescription(info);
  }

  ShowResult(record, info);
  return true;
}

void AskDescription(TransferFileInfo& info) {
  CheckCarrier();
  Session.AutoLogOffChosen = false;
  SendCharToCaller(screen::kBell);

  ShowDescriptionRequest(info);
  Session.ReportedToSysop = false;

  TypedLinePrompt prompt;
  prompt.max = kDescriptionUsed;
  prompt.placeholder = std::string_view(&kEmptyEntry, 1);
  prompt.echoColor = Pc::LightCyan;
  prompt.report = true;
  Text255 typed;
  if (!ReadTypedLine(prompt, &typed)) {
    info.Description = "No File Description!";
    AppendCallersLog("        No File Description given, Caller not responding at keyboard");
    return;
  }
  info.Description = typed;
  if (info.Description.Length() >= kShortestDescription) ShowDescriptionThanks();
}

void TitleCaseDescription(TransferFileInfo& info) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };

  BoundedText<40> result;
  bool afterBlank = false;
  for (std::size_t i = 0; i < info.Description.Length(); ++i) {
    const char c = info.Description[i];
    if (i == 0) {
      result += upper(c);
    } else if (afterBlank) {
      // A second blank in a row lands here: it clears the mark, so the word
      // after two blanks keeps its lower-case first letter.
      result += upper(c);
      afterBlank = false;
    } else if (c == ' ') {
      result += c;
      afterBlank = true;
    } else {
      result += lower(c);
    }
  }
  info.Description = result;
}
