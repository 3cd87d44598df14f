#include "handover/DoorInfo.h"

#include <algorithm>
#include <cstdint>

#include "platform/Console.h"
#include "platform/DosFiles.h"
#include "session/DoorConfig.h"
#include "base/Numbers.h"
#include "runtime/RunTimeError.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"

namespace {

constexpr std::size_t kLineWidth = 30;    // what the door uses of a line
constexpr std::size_t kKeptWidth = 255;   // what it keeps for the write-back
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
  // The sysop needs the why beside the run-time error that follows it.
  ConsoleReport(message);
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

// The lines the door raises; every other line goes back as it was read.
bool IsCounterLine(int n) { return n == 12 || n == 13 || n == 26 || n == 28 || n == 29 || n == 30; }

// A counter is raised from the number its line holds when the whole line is
// a decimal (so 40000 stays 40000 and 9999000 is not read as 999900), else
// from the value the door read; the sum stays at its largest value rather
// than wrap.
BoundedText<20> RaisedCounter(int n, int64_t read, int64_t raise) {
  int64_t held = read;
  if (!ConvertDecimal64(Session.DoorInfo.Lines[n - 1], &held)) held = read;
  int64_t sum = 0;
  if (__builtin_add_overflow(held, raise, &sum)) sum = raise < 0 ? INT64_MIN : INT64_MAX;
  return DecimalText(sum);
}

// A line of a short file that the BBS did not write, as the door holds it.
BoundedText<20> HeldLine(int n) {
  const SessionState& s = Session;
  switch (n) {
    case 1: return DecimalText(s.UserId);
    case 7: return DecimalText(s.MinutesLeft);
    case 10: return Flag(s.AnsiOn);
    case 11: return DecimalText(s.SecurityLevel);
    case 17: case 18: return Flag(true);
    case 19: return Flag(s.DteFlag);
    case 20: return DecimalText(s.OpenRate);
    case 21: return Flag(s.BlockOutput);
    case 25: return DecimalText(s.DlPerDay);
    case 27: return DecimalText(s.DailyBytes);
    default: return {};
  }
}

// Writes line n of the file as it goes back to the BBS.
int WriteInfoLine(DosTextWriter& file, int n) {
  const SessionState& s = Session;
  switch (n) {
    case 12: return file.WriteLine(RaisedCounter(n, s.TotalUploads, s.RunUploads));
    case 13: return file.WriteLine(RaisedCounter(n, s.TotalDownloads, s.RunDownloads));
    case 26: return file.WriteLine(RaisedCounter(n, s.DoorInfo.DlTodayRead, s.DlToday - s.DoorInfo.DlTodayRead));
    case 28: return file.WriteLine(RaisedCounter(n, s.BytesToday, s.RunDownloadBytes));
    case 29: return file.WriteLine(RaisedCounter(n, s.UploadK, s.RunUploadK));
    case 30: return file.WriteLine(RaisedCounter(n, s.DownloadK, s.RunDownloadK));
    default:
      if (n <= s.DoorInfo.LinesPresent) return file.WriteLine(s.DoorInfo.Lines[n - 1]);
      return file.WriteLine(HeldLine(n));
  }
}

}  // namespace

void ReadDoorInfo() {
  ChooseDoorInfoName();
  const std::string_view name = Session.DoorInfoName.View();

  DoorInfoFile& info = Session.DoorInfo;
  char dir[decltype(info.Dir)::kCapacity];
  std::size_t dirLength = 0;
  if (!DosCurrentDirectory(dir, sizeof dir, &dirLength)) {
    RunTimeErrorAt(kDosPathNotFound, "ReadDoorInfo", "start directory too long");
  }
  info.Dir = std::string_view(dir, dirLength);

  DosTextReader file;
  CheckDos(file.Open(name), "ReadDoorInfo", name);
  LocalLine("Working, Please wait a Second!");

  // lines[n] is line n as the door uses it (its first 30 characters); the
  // whole line, up to 255 characters, is kept for the write-back.
  InfoLine lines[kLineCount + 1];
  info.LinesPresent = 0;
  for (int n = 1; n <= kLineCount; ++n) {
    if (!file.Eof()) info.LinesPresent = n;
    char text[kKeptWidth + 1];
    std::size_t length = 0;
    CheckDos(file.ReadLine(text, sizeof text, &length), "ReadDoorInfo", name);
    if (length > kKeptWidth && !IsCounterLine(n)) {
      Text255 note = "Line ";
      note += DecimalText(n);
      note += " of ";
      note += name;
      note += " is longer than 255 characters: only its first 255 go back to the BBS";
      LocalLine(note);
    }
    info.Lines[n - 1] = std::string_view(text, std::min(length, kKeptWidth));
    lines[n] = std::string_view(text, std::min(length, kLineWidth));
  }
  info.MoreLines = !file.Eof();
  info.EndMark = file.EndedAtMark();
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

  Session.DoorInfo.DlTodayRead = Session.DlToday;
  Session.UserName = lines[2];
  Session.ShortName = lines[4];
  Session.PortText = lines[6];
  Session.OpenRate = static_cast<uint16_t>(LineNumber(lines[20], 5, kNumericError));
  Session.BaudText = lines[5];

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

// Replaces the door information file in the directory it was read from:
// every line as the BBS wrote it but the counters, which are the numbers
// their lines hold plus the run totals, worked out afresh on every
// write-back so that each transfer of the run counts once. Lines after the
// 30th are copied from the file as it stands, a block at a time.
void WriteDoorInfo() {
  const std::string_view name = Session.DoorInfoName.View();
  const DoorInfoFile& info = Session.DoorInfo;
  BoundedText<decltype(info.Dir)::kCapacity + 14> path = info.Dir;
  if (!path.Empty() && path[path.Length() - 1] != '\\') path += "\\";
  path += name;

  DosTextWriter file;
  CheckDos(file.Create(path), "WriteDoorInfo", name);
  for (int n = 1; n <= kLineCount; ++n) {
    CheckDos(WriteInfoLine(file, n), "WriteDoorInfo", name);
  }
  bool endMark = info.EndMark;
  if (info.MoreLines) {
    DosTextReader old;
    CheckDos(old.Open(path), "WriteDoorInfo", name);
    char skipped[1];
    std::size_t length = 0;
    for (int n = 1; n <= kLineCount; ++n) CheckDos(old.ReadLine(skipped, 0, &length), "WriteDoorInfo", name);
    char block[4096];
    do {
      CheckDos(old.ReadRaw(block, sizeof block, &length), "WriteDoorInfo", name);
      CheckDos(file.Write(std::string_view(block, length)), "WriteDoorInfo", name);
    } while (length == sizeof block);
    endMark = old.EndedAtMark();
    CheckDos(old.Close(), "WriteDoorInfo", name);
  }
  if (endMark) CheckDos(file.Write("\x1A"), "WriteDoorInfo", name);
  CheckDos(file.Close(), "WriteDoorInfo", name);
}
