#include "session/DoorInfo.h"

#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "session/DoorConfig.h"
#include "session/Numbers.h"
#include "session/RunTimeError.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"

namespace {

constexpr std::size_t kLineWidth = 30;
constexpr int kLineCount = 30;

using InfoLine = BoundedText<kLineWidth>;

// The file the BBS writes for each kind of door; DoorType picks one.
struct DoorInfoKind {
  const char* doorType;
  const char* fileName;
};
constexpr DoorInfoKind kDoorInfoKinds[] = {
    {"DOOR", "SFDOORS.DAT"},
    {"MAIN", "SFMAIN.DAT"},
    {"MESS", "SFMESS.DAT"},
    {"FILE", "SFFILE.DAT"},
};

void LocalLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleLineEnd();
}

// An unknown DoorType names no file at all; the door cannot find its caller,
// the same outcome as a missing door information file, so it ends with
// error 2 before any port is opened.
void ChooseDoorInfoName() {
  for (const DoorInfoKind& kind : kDoorInfoKinds) {
    if (Config.DoorType == kind.doorType) {
      Session.DoorInfoName = kind.fileName;
      return;
    }
  }
  Text255 message = "DoorType \"";
  message += Config.DoorType;
  message += "\" in line 10 of Corvane.cfg is not DOOR, MAIN, MESS or FILE";
  LocalLine(message);
  RunTimeErrorAt(kDosFileNotFound, "ReadDoorInfo", "no door information file for DoorType");
}

// The number in the first `width` characters of a line; a failure shows
// its message and gives 0.
int32_t LineNumber(const InfoLine& line, std::size_t width, std::string_view message) {
  int32_t value = 0;
  if (!ConvertNumber(line.View().substr(0, width), &value)) LocalLine(message);
  return value;
}

int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

constexpr std::string_view kNumericError = "Error in Numeric Conversion";

std::string_view Flag(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace

void ReadDoorInfo() {
  ChooseDoorInfoName();
  const std::string_view name = Session.DoorInfoName.View();

  DosTextReader file;
  CheckDos(file.Open(name), "ReadDoorInfo", name);
  LocalLine("Working, Please wait a Second!");

  // lines[n] is line n of the file; lines past the end read as empty.
  InfoLine lines[kLineCount + 1];
  for (int n = 1; n <= kLineCount; ++n) {
    char text[kLineWidth];
    std::size_t length = 0;
    CheckDos(file.ReadLine(text, kLineWidth, &length), "ReadDoorInfo", name);
    lines[n] = std::string_view(text, length);
  }
  CheckDos(file.Close(), "ReadDoorInfo", name);

  // The order of the conversions is the order their messages appear in.
  Session.TotalDownloads = Low16(LineNumber(lines[13], 10, kNumericError));
  Session.TotalUploads = Low16(LineNumber(lines[12], 10, kNumericError));
  Session.UserId = Low16(LineNumber(lines[1], 4, kNumericError));
  Session.MinutesLeft = Low16(LineNumber(lines[7], 3, kNumericError));
  Session.SecurityLevel = Low16(LineNumber(lines[11], 3, kNumericError));
  Session.DlPerDay = Low16(LineNumber(lines[25], 2, "Error in Conversion of Dl per day"));
  Session.DlToday = Low16(LineNumber(lines[26], 2, "Error in Conversion of Dl today"));
  Session.DailyBytes = LineNumber(lines[27], 7, "Error in conversion of Daily bytes");
  Session.BytesToday = LineNumber(lines[28], 7, "Error in conversion of Bytes Today");
  Session.UploadK = LineNumber(lines[29], 10, " Error in numeric conversion ");
  Session.DownloadK = LineNumber(lines[30], 10, "error in numeric conversion ");

  Session.UserName = lines[2];
  Session.ShortName = lines[4];
  Session.PortText = lines[6];
  Session.PortLine = lines[6];
  Session.Carried.line8 = lines[8];
  Session.OpenRate = static_cast<uint16_t>(LineNumber(lines[20], 5, kNumericError));
  Session.Carried.line9 = lines[9];
  Session.BaudText = lines[5];
  Session.BaudLine = lines[5];
  Session.Carried.line3 = lines[3];
  Session.Carried.line14 = lines[14];
  Session.Carried.line15 = lines[15];
  Session.Carried.line16 = lines[16];
  Session.Carried.line22 = lines[22];
  Session.Carried.line23 = lines[23];
  Session.Carried.line24 = lines[24];

  Session.Carried.line17 = lines[17] != "FALSE";
  Session.Carried.line18 = lines[18] != "FALSE";
  Session.DteFlag = lines[19] != "FALSE";
  Session.BlockOutput = lines[21] != "FALSE";
  Session.AnsiOn = lines[10] == "TRUE";

  Session.BaudRate =
      lines[5] == "0" ? 0 : static_cast<uint16_t>(LineNumber(lines[5], 5, kNumericError));
  if (Session.BaudRate == 0 || lines[6] == "0") Session.PortNumber = 0;
  else if (lines[6] == "1") Session.PortNumber = 1;
  else Session.PortNumber = 2;

  ConsoleLineEnd();
  ConsoleLineEnd();
  ConsoleClear();
  SetLocalColor(Pc::Cyan);
  Text255 shown = "User:      ";
  shown += Session.UserName;
  LocalLine(shown);
  shown = "Baudrate:  ";
  shown += DecimalText(Session.BaudRate);
  LocalLine(shown);
  shown = "TimeRemaining:  ";
  shown += DecimalText(Session.MinutesLeft);
  LocalLine(shown);
  LocalLine(Session.DteFlag ? "DTE True" : "DTE False");
  shown = "ID Number: ";
  shown += DecimalText(Session.UserId);
  LocalLine(shown);

  Session.RunUploads = 0;
  Session.RunDownloads = 0;
  Session.RunDownloadsCompleted = 0;
  Session.RunUploadBytes = 0;
  Session.RunDownloadBytes = 0;
  Session.RunUploadK = 0;
  Session.RunDownloadK = 0;
  Session.ReportedToSysop = false;
  Session.LoggingOff = false;
  Session.AtLineStart = 1;
}

// The counters are the values read at start-up plus the run totals, worked
// out afresh on every write-back, so each transfer of the run counts once.
// The sums are taken wider than the fields so that a count never wraps.
void WriteDoorInfo() {
  const std::string_view name = Session.DoorInfoName.View();
  const SessionState& s = Session;
  const CarriedLines& c = s.Carried;
  DosTextWriter file;
  CheckDos(file.Create(name), "WriteDoorInfo", name);
  auto line = [&](std::string_view text) { CheckDos(file.WriteLine(text), "WriteDoorInfo", name); };
  auto number = [&](int64_t value) { line(DecimalText(value)); };

  number(s.UserId);
  line(s.UserName);
  line(c.line3);
  line(s.ShortName);
  line(s.BaudLine);
  line(s.PortLine);
  number(s.MinutesLeft);
  line(c.line8);
  line(c.line9);
  line(Flag(s.AnsiOn));
  number(s.SecurityLevel);
  number(int32_t{s.TotalUploads} + s.RunUploads);
  number(int32_t{s.TotalDownloads} + s.RunDownloads);
  line(c.line14);
  line(c.line15);
  line(c.line16);
  line(Flag(c.line17));
  line(Flag(c.line18));
  line(Flag(s.DteFlag));
  number(s.OpenRate);
  line(Flag(s.BlockOutput));
  line(c.line22);
  line(c.line23);
  line(c.line24);
  number(s.DlPerDay);
  number(s.DlToday);
  number(s.DailyBytes);
  number(int64_t{s.BytesToday} + s.RunDownloadBytes);
  number(int64_t{s.UploadK} + s.RunUploadK);
  number(int64_t{s.DownloadK} + s.RunDownloadK);
  CheckDos(file.Close(), "WriteDoorInfo", name);
}
