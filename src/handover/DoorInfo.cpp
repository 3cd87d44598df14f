#include "handover/DoorInfo.h"

#include <algorithm>
#include <cstdint>

#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "terminal/Colors.h"
#include "terminal/Output.h"

namespace {

constexpr std::size_t kLineWidth = 30;   // what the door uses of a line
constexpr std::size_t kKeptWidth = 255;  // what it keeps for the write-back
constexpr int kSfDoorsLines = 30;
constexpr int kDoorSysLines = 52;
constexpr int kDoor32Lines = 11;
constexpr int kDorInfoLines = 13;
static_assert(kDoorSysLines <= DoorInfoFile::kMaxLines);
// The hosts that write DOOR.SYS count its kilobytes as 1,024 bytes (the
// door's own, in SFDOORS.DAT, are 1,000).
constexpr int32_t kDoorSysKilobyte = 1024;

using InfoLine = BoundedText<kLineWidth>;

constexpr std::string_view kNumericError = "Error in Numeric Conversion";

// The file as the door read it, open from the start-up until the door ends:
// every write-back copies from it what it does not work out itself, so a
// file deleted or replaced during the session still gives the BBS back
// what it wrote. It is read from a copy in memory made when it was opened,
// so a file rewritten or truncated in place gives back what it held then;
// only a file longer than kKeptBytes is read from itself, and checked
// unchanged before each write-back.
DosTextReader readFile;
constexpr uint64_t kKeptBytes = 1048576;

// The file the BBS writes for each kind of door; DoorType picks one.
struct SfDoorsFile {
  const char* doorType;
  const char* fileName;
};
constexpr SfDoorsFile kSfDoorsFiles[] = {
    {"DOOR", "SFDOORS.DAT"},
    {"MAIN", "SFMAIN.DAT"},
    {"MESS", "SFMESS.DAT"},
    {"FILE", "SFFILE.DAT"},
};

constexpr std::string_view kLineEnds[] = {"", "\r\n", "\r", "\n"};

uint8_t LineEndCode(std::string_view end) {
  for (uint8_t code = 1; code < 4; ++code) {
    if (end == kLineEnds[code]) return code;
  }
  return 0;
}

// The line end for a line the BBS ended with none but that other lines
// follow, and for a line it did not write: the first line's, the file's
// own convention, else CR LF.
std::string_view FillLineEnd() {
  const uint8_t first = Session.DoorInfo.LineEnds[0];
  return first != 0 ? kLineEnds[first] : kLineEnds[1];
}

void LocalLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleLineEnd();
}

// The number in the first `width` characters of a line; a failure shows
// its message and gives 0.
int32_t LineNumber(const InfoLine& line, std::size_t width, std::string_view message) {
  int32_t value = 0;
  if (!ConvertNumber(line.View().substr(0, width), &value)) LocalLine(message);
  return value;
}

int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

int64_t Held(int64_t value, int64_t low, int64_t high) {
  return std::min(std::max(value, low), high);
}

const Text255& WholeLine(int n) { return Session.DoorInfo.Lines[n - 1]; }

// Minutes left, security, downloads allowed and made today: a BBS of today
// writes them wider than the file's first characters hold (1440 minutes,
// 4294967295 downloads for no limit), so a line that is a whole decimal
// number is read whole, held within 16 bits; any other line is read from
// its first characters as always.
int16_t WideNumber(int n, const InfoLine& line, std::size_t width, std::string_view message) {
  int64_t whole = 0;
  if (ConvertDecimalSaturated(WholeLine(n).View(), &whole)) {
    return static_cast<int16_t>(Held(whole, INT16_MIN, INT16_MAX));
  }
  return Low16(LineNumber(line, width, message));
}

// A number of DOOR.SYS or DOOR32.SYS, whose lines hold nothing but their
// value: the whole line as a decimal, held within [low, high]. A line the
// file does not have gives `absent` with no message; one that is not a
// number gives its message and 0.
int64_t WholeNumber(int n, int64_t low, int64_t high, int64_t absent = 0) {
  if (n > Session.DoorInfo.LinesPresent) return absent;
  int64_t value = 0;
  if (ConvertDecimalSaturated(WholeLine(n).View(), &value)) return Held(value, low, high);
  Text255 message = "Error in Numeric Conversion of ";
  message += Session.DoorInfoName;
  message += " line ";
  message += DecimalText(n);
  LocalLine(message);
  return 0;
}

// The downloads a day of a file that gives no limit: Machine.cfg's, else
// none.
int16_t UnlimitedDownloads() {
  const long daily = Machine().dailyDownloads;
  return static_cast<int16_t>(daily >= 0 ? Held(daily, 0, INT16_MAX) : INT16_MAX);
}

int32_t UnlimitedBytes() {
  const long daily = Machine().dailyBytes;
  return static_cast<int32_t>(daily >= 0 ? Held(daily, 0, INT32_MAX) : INT32_MAX);
}

// The name to address the caller by: the alias, else the first word of
// the full name.
BoundedText<15> ShortNameOf(std::string_view alias, std::string_view fullName) {
  if (!alias.empty()) return alias;
  return fullName.substr(0, fullName.find(' '));
}

std::string_view Flag(bool value) { return value ? "TRUE" : "FALSE"; }

// The lines of SFDOORS.DAT the door raises; every other line goes back as
// it was read.
bool IsCounterLine(int n) { return n == 12 || n == 13 || n == 26 || n == 28 || n == 29 || n == 30; }

// A counter is raised from the number its line holds when the whole line is
// a decimal (so 40000 stays 40000 and 9999000 is not read as 999900; one
// past 64 bits counts as the largest), else from the value the door read;
// the sum stays at its largest value rather than wrap.
BoundedText<20> RaisedCounter(std::string_view line, int64_t read, int64_t raise) {
  int64_t held = read;
  if (!ConvertDecimalSaturated(line, &held)) held = read;
  int64_t sum = 0;
  if (__builtin_add_overflow(held, raise, &sum)) sum = raise < 0 ? INT64_MIN : INT64_MAX;
  return DecimalText(sum);
}

int64_t DlTodayRaise() { return Session.DlToday - Session.DoorInfo.DlTodayRead; }

// A line of a short file that the BBS did not write, as the door holds it.
BoundedText<20> HeldLine(int n) {
  const SessionState& s = Session;
  switch (n) {
    case 1: return DecimalText(s.UserId);
    case 7: return DecimalText(s.MinutesLeft);
    case 10: return Flag(s.AnsiOn);
    case 11: return DecimalText(s.SecurityLevel);
    case 17:
    case 18: return Flag(true);
    case 19: return Flag(s.DteFlag);
    case 20: return DecimalText(s.OpenRate);
    case 21: return Flag(s.BlockOutput);
    case 25: return DecimalText(s.DlPerDay);
    case 27: return DecimalText(s.DailyBytes);
    default: return {};
  }
}

// Line n of SFDOORS.DAT as it goes back to the BBS, without its line end.
Text255 SfDoorsLine(int n) {
  const SessionState& s = Session;
  const std::string_view line = WholeLine(n).View();
  switch (n) {
    case 12: return RaisedCounter(line, s.TotalUploads, s.RunUploads);
    case 13: return RaisedCounter(line, s.TotalDownloads, s.RunDownloads);
    case 26: return RaisedCounter(line, s.DoorInfo.DlTodayRead, DlTodayRaise());
    case 28: return RaisedCounter(line, s.BytesToday, s.RunDownloadBytes);
    case 29: return RaisedCounter(line, s.UploadK, s.RunUploadK);
    case 30: return RaisedCounter(line, s.DownloadK, s.RunDownloadK);
    default:
      if (n <= s.DoorInfo.LinesPresent) return WholeLine(n);
      return HeldLine(n);
  }
}

// Its line end: the one the BBS gave it; a line it ended with none takes
// the file's when more lines follow, and so does a line it did not write.
std::string_view SfDoorsLineEnd(int n) {
  const DoorInfoFile& info = Session.DoorInfo;
  if (n <= info.LinesPresent) {
    if (info.LineEnds[n - 1] != 0) return kLineEnds[info.LineEnds[n - 1]];
    if (n == kSfDoorsLines) return {};
  }
  return FillLineEnd();
}

// The counters of DOOR.SYS: total uploads and downloads, kilobytes
// downloaded today, files downloaded today, kilobytes uploaded and
// downloaded in all. False for every other line. Its kilobytes are the
// hosts' 1,024 bytes, worked out afresh from the run's byte totals at each
// write-back: the part of a kilobyte one transfer leaves counts with the
// next of the run, and what the run's total leaves over is dropped.
bool DoorSysCounter(int n, std::string_view line, BoundedText<20>* raised) {
  const SessionState& s = Session;
  const int32_t uploadK = WholeKilobytes(s.RunUploadBytes, kDoorSysKilobyte);
  const int32_t downloadK = WholeKilobytes(s.RunDownloadBytes, kDoorSysKilobyte);
  switch (n) {
    case 28: *raised = RaisedCounter(line, 0, s.RunUploads); return true;
    case 29: *raised = RaisedCounter(line, 0, s.RunDownloads); return true;
    case 30: *raised = RaisedCounter(line, 0, downloadK); return true;
    case 47: *raised = RaisedCounter(line, 0, DlTodayRaise()); return true;
    case 48: *raised = RaisedCounter(line, 0, uploadK); return true;
    case 49: *raised = RaisedCounter(line, 0, downloadK); return true;
    default: return false;
  }
}

// "COM1:" (the colon may be left out, the letters in any case): the port,
// 0 for local use. False for anything else.
bool ComPortLine(std::string_view line, int* port) {
  if (line.size() < 4 || (line[0] | 0x20) != 'c' || (line[1] | 0x20) != 'o' ||
      (line[2] | 0x20) != 'm')
    return false;
  if (line[3] < '0' || line[3] > '8') return false;
  if (line.size() > 5 || (line.size() == 5 && line[4] != ':')) return false;
  *port = line[3] - '0';
  return true;
}

void ConvertSfDoors(const InfoLine* lines) {
  // The order of the conversions is the order their messages appear in.
  Session.TotalDownloads = Low16(LineNumber(lines[13], 10, kNumericError));
  Session.TotalUploads = Low16(LineNumber(lines[12], 10, kNumericError));
  Session.UserId = Low16(LineNumber(lines[1], 4, kNumericError));
  Session.MinutesLeft = WideNumber(7, lines[7], 3, kNumericError);
  Session.SecurityLevel = WideNumber(11, lines[11], 3, kNumericError);
  Session.DlPerDay = WideNumber(25, lines[25], 2, "Error in Conversion of Dl per day");
  Session.DlToday = WideNumber(26, lines[26], 2, "Error in Conversion of Dl today");
  Session.DailyBytes = LineNumber(lines[27], 7, "Error in conversion of Daily bytes");
  Session.BytesToday = LineNumber(lines[28], 7, "Error in conversion of Bytes Today");
  Session.UploadK = LineNumber(lines[29], 10, " Error in numeric conversion ");
  Session.DownloadK = LineNumber(lines[30], 10, "error in numeric conversion ");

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
  if (Session.BaudRate == 0 || lines[6] == "0")
    Session.PortNumber = 0;
  else if (lines[6] == "1")
    Session.PortNumber = 1;
  else
    Session.PortNumber = 2;
}

void ConvertDoorSys(const InfoLine* lines) {
  SessionState& s = Session;
  int port = 0;
  if (!ComPortLine(WholeLine(1).View(), &port)) {
    Text255 message = "Error in DOOR.SYS line 1: \"";
    message += lines[1];
    message += "\" is not COM0: to COM8: (COM0: is local use)";
    LocalLine(message);
  }
  s.BaudRate = static_cast<uint16_t>(WholeNumber(2, 0, UINT16_MAX));
  s.BaudText = lines[2];
  // Line 5, the speed the port runs at; older files hold a Y or N there.
  int64_t dte = 0;
  s.DteFlag = !ConvertDecimalSaturated(WholeLine(5).View(), &dte) || dte <= 0;
  s.OpenRate = static_cast<uint16_t>(s.DteFlag ? s.BaudRate : Held(dte, 0, UINT16_MAX));
  s.BlockOutput = true;
  s.UserName = lines[10];
  s.ShortName = ShortNameOf(lines[36].View(), WholeLine(10).View());
  s.SecurityLevel = static_cast<int16_t>(WholeNumber(15, INT16_MIN, INT16_MAX));
  s.MinutesLeft = static_cast<int16_t>(WholeNumber(19, INT16_MIN, INT16_MAX));
  s.AnsiOn = lines[20] == "GR" || lines[20] == "RIP";
  s.UserId = static_cast<int16_t>(WholeNumber(26, INT16_MIN, INT16_MAX));
  s.TotalUploads = static_cast<int16_t>(WholeNumber(28, INT16_MIN, INT16_MAX));
  s.TotalDownloads = static_cast<int16_t>(WholeNumber(29, INT16_MIN, INT16_MAX));
  // The door counts bytes where DOOR.SYS counts kilobytes of 1,024 bytes.
  s.BytesToday =
      static_cast<int32_t>(Held(WholeNumber(30, 0, INT32_MAX) * kDoorSysKilobyte, 0, INT32_MAX));
  s.DailyBytes = static_cast<int32_t>(
      Held(WholeNumber(31, 0, INT32_MAX, INT32_MAX) * kDoorSysKilobyte, 0, INT32_MAX));
  // Lines 32 on are the newer file's: an older one of 31 lines sets no
  // daily file limit.
  s.DlPerDay = static_cast<int16_t>(WholeNumber(46, INT16_MIN, INT16_MAX, UnlimitedDownloads()));
  s.DlToday = static_cast<int16_t>(WholeNumber(47, INT16_MIN, INT16_MAX));
  s.UploadK = static_cast<int32_t>(WholeNumber(48, INT32_MIN, INT32_MAX));
  s.DownloadK = static_cast<int32_t>(WholeNumber(49, INT32_MIN, INT32_MAX));
  s.PortText = DecimalText(port);
  s.PortNumber = static_cast<uint8_t>(s.BaudRate == 0 ? 0 : port);
}

// The port a DOOR32.SYS call comes on: the first "door32" line of
// Machine.cfg, else com1 as Machine.cfg sets it up.
int Door32Port() {
  for (const ComSetting& com : Machine().coms) {
    if (com.kind == ComSetting::kDoor32) return com.port;
  }
  return 1;
}

void ConvertDoor32(const InfoLine* lines) {
  SessionState& s = Session;
  int64_t commType = WholeNumber(1, INT64_MIN, INT64_MAX);
  if (commType < 0 || commType > 2) {
    Text255 message = "Error in DOOR32.SYS line 1: comm type \"";
    message += lines[1];
    message += "\" is not 0 (local), 1 (serial) or 2 (telnet)";
    LocalLine(message);
    commType = 0;
  }
  const int64_t handle = commType == 0 ? -1 : WholeNumber(2, -1, INT32_MAX, -1);
  s.BaudRate = static_cast<uint16_t>(WholeNumber(3, 0, UINT16_MAX));
  s.BaudText = lines[3];
  s.OpenRate = s.BaudRate;
  s.DteFlag = true;
  s.BlockOutput = true;
  s.UserId = static_cast<int16_t>(WholeNumber(5, INT16_MIN, INT16_MAX));
  s.UserName = lines[6];
  s.ShortName = ShortNameOf(lines[7].View(), WholeLine(6).View());
  s.SecurityLevel = static_cast<int16_t>(WholeNumber(8, INT16_MIN, INT16_MAX));
  s.MinutesLeft = static_cast<int16_t>(WholeNumber(9, INT16_MIN, INT16_MAX));
  // Emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 the most the terminal has.
  const int64_t emulation = WholeNumber(10, 0, INT16_MAX);
  s.AnsiOn = emulation == 1 || emulation == 3 || emulation == 4;
  // The file carries no transfer counters: none so far, and the daily
  // limits Machine.cfg gives, else none.
  s.TotalUploads = s.TotalDownloads = 0;
  s.DlPerDay = UnlimitedDownloads();
  s.DlToday = 0;
  s.DailyBytes = UnlimitedBytes();
  s.BytesToday = s.UploadK = s.DownloadK = 0;

  const int port = commType == 0 ? 0 : Door32Port();
  s.PortNumber = static_cast<uint8_t>(port);
  s.PortText = DecimalText(port);
  if (port != 0 && handle >= 0) SetDoor32Call(static_cast<int>(handle), commType == 2);
}

// The speed at the start of DORINFOn.DEF's line 5 ("2400 BAUD,N,8,1"), its
// digits for Bimodem's command tail; false when the line starts with none.
bool DorInfoSpeed(std::string_view line, uint16_t* speed, std::string_view* digits) {
  std::size_t end = 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  int64_t value = 0;
  if (end == 0 || !ConvertDecimalSaturated(line.substr(0, end), &value)) return false;
  *speed = static_cast<uint16_t>(Held(value, 0, UINT16_MAX));
  *digits = line.substr(0, end);
  return true;
}

// DORINFOn.DEF, the 13 lines of the RBBS and QuickBBS hosts: the BBS and
// its sysop (lines 1 to 3), the port (4), the speed and framing (5), the
// caller's first and last name (7, 8), town (9), graphics (10), security
// (11) and minutes left (12). It has no counters and no user number.
void ConvertDorInfo(const InfoLine* lines) {
  SessionState& s = Session;
  int port = 0;
  if (!ComPortLine(WholeLine(4).View(), &port)) {
    Text255 message = "Error in ";
    message += s.DoorInfoName;
    message += " line 4: \"";
    message += lines[4];
    message += "\" is not COM0 to COM8 (COM0 is local use)";
    LocalLine(message);
  }
  std::string_view digits;
  if (!DorInfoSpeed(WholeLine(5).View(), &s.BaudRate, &digits)) {
    Text255 message = "Error in Numeric Conversion of ";
    message += s.DoorInfoName;
    message += " line 5";
    LocalLine(message);
    s.BaudRate = 0;
  }
  s.BaudText = digits;
  s.OpenRate = s.BaudRate;
  s.DteFlag = true;
  s.BlockOutput = true;
  s.UserId = 0;
  Text255 name = WholeLine(7);
  if (!WholeLine(8).Empty()) {
    name += " ";
    name += WholeLine(8);
  }
  s.UserName = name;
  s.ShortName = ShortNameOf(WholeLine(7).View(), name.View());
  // Graphics: 0 plain text; 1 ANSI (QuickBBS), 2 ANSI (RBBS; Avatar on
  // the QuickBBS hosts, whose terminals take ANSI colour too), 3 RIP.
  const int64_t graphics = WholeNumber(10, 0, INT16_MAX);
  s.AnsiOn = graphics >= 1 && graphics <= 3;
  s.SecurityLevel = static_cast<int16_t>(WholeNumber(11, INT16_MIN, INT16_MAX));
  s.MinutesLeft = static_cast<int16_t>(WholeNumber(12, INT16_MIN, INT16_MAX));
  // As for DOOR32.SYS: no transfers so far, and Machine.cfg's daily limits.
  s.TotalUploads = s.TotalDownloads = 0;
  s.DlPerDay = UnlimitedDownloads();
  s.DlToday = 0;
  s.DailyBytes = UnlimitedBytes();
  s.BytesToday = s.UploadK = s.DownloadK = 0;
  s.PortNumber = static_cast<uint8_t>(s.BaudRate == 0 ? 0 : port);
  s.PortText = DecimalText(s.PortNumber);
}

// SFDOORS.DAT: lines 1 to 30 as the door holds them, then whatever the BBS
// wrote after line 30, copied from the file the door read.
void WriteSfDoors(DosTextWriter& file, std::string_view name, bool* endMark) {
  const DoorInfoFile& info = Session.DoorInfo;
  for (int n = 1; n <= kSfDoorsLines; ++n) {
    CheckDos(file.Write(SfDoorsLine(n)), "WriteDoorInfo", name);
    CheckDos(file.Write(SfDoorsLineEnd(n)), "WriteDoorInfo", name);
  }
  *endMark = info.EndMark;
  if (!info.MoreLines) return;
  CheckDos(readFile.Seek(info.TailOffset), "WriteDoorInfo", name);
  char block[4096];
  std::size_t length = 0;
  do {
    CheckDos(readFile.ReadRaw(block, sizeof block, &length), "WriteDoorInfo", name);
    CheckDos(file.Write(std::string_view(block, length)), "WriteDoorInfo", name);
  } while (length == sizeof block);
  *endMark = readFile.EndedAtMark();
}

// DOOR.SYS: the file the door read, line by line, each counter raised and
// every other line copied byte for byte.
void WriteDoorSys(DosTextWriter& file, std::string_view name, bool* endMark) {
  CheckDos(readFile.Seek(0), "WriteDoorInfo", name);
  for (int n = 1; !readFile.Eof(); ++n) {
    char text[kKeptWidth + 1];
    std::size_t length = 0;
    BoundedText<20> raised;
    if (n <= kDoorSysLines && DoorSysCounter(n, WholeLine(n).View(), &raised)) {
      CheckDos(readFile.ReadLine(text, kKeptWidth, &length), "WriteDoorInfo", name);
      CheckDos(file.Write(raised), "WriteDoorInfo", name);
      CheckDos(file.Write(readFile.LastLineEnd()), "WriteDoorInfo", name);
      continue;
    }
    for (bool done = false; !done;) {
      CheckDos(readFile.ReadRawLine(text, sizeof text, &length, &done), "WriteDoorInfo", name);
      CheckDos(file.Write(std::string_view(text, length)), "WriteDoorInfo", name);
    }
  }
  CheckDos(readFile.Failure(), "WriteDoorInfo", name);
  *endMark = readFile.EndedAtMark();
}

}  // namespace

namespace {

// --drop-file PATH: the file where the BBS wrote it, its kind from its name.
bool ChooseNamedDoorInfo(const std::string& path, DropFileKind kind, DoorInfoChoice* choice,
                         Text255* reason) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  switch (kind) {
    case DropFileKind::kDoorSys: choice->kind = DoorInfoKind::kDoorSys; break;
    case DropFileKind::kDoor32Sys: choice->kind = DoorInfoKind::kDoor32Sys; break;
    case DropFileKind::kDorInfo: choice->kind = DoorInfoKind::kDorInfo; break;
    case DropFileKind::kSfDoors:
    case DropFileKind::kDoorType: choice->kind = DoorInfoKind::kSfDoors; break;
  }
  std::string dir;
  if (!DosPathOfHostDir(folder, &dir) || dir.size() > decltype(choice->dir)::kCapacity) {
    *reason = "--drop-file ";
    *reason += path;
    *reason +=
        ": its folder is not there or lies on no drive of Machine.cfg (a drive that holds "
        "it, such as --set 'drive D = FOLDER', lets the door reach it)";
    return false;
  }
  choice->fileName = std::string_view(path).substr(slash + 1);
  choice->dir = dir;
  choice->chosenBy = "--drop-file";
  return true;
}

}  // namespace

bool ChooseDoorInfo(DoorInfoChoice* choice, Text255* reason) {
  const MachineConfig& machine = Machine();
  if (!machine.dropFilePath.empty()) {
    return ChooseNamedDoorInfo(machine.dropFilePath, machine.dropFile, choice, reason);
  }
  if (machine.dropFile != DropFileKind::kDoorType) {
    switch (machine.dropFile) {
      case DropFileKind::kDoor32Sys:
        choice->kind = DoorInfoKind::kDoor32Sys;
        choice->fileName = "DOOR32.SYS";
        break;
      case DropFileKind::kDorInfo:
        choice->kind = DoorInfoKind::kDorInfo;
        choice->fileName = "DORINFO";
        choice->fileName += std::string_view(&machine.dorInfoNode, 1);
        choice->fileName += ".DEF";
        break;
      default:
        choice->kind = DoorInfoKind::kDoorSys;
        choice->fileName = "DOOR.SYS";
        break;
    }
    choice->chosenBy = std::string_view(MachineConfigPlace(machine.dropFileLine));
    return true;
  }
  for (const SfDoorsFile& kind : kSfDoorsFiles) {
    if (Config.DoorType == kind.doorType) {
      choice->kind = DoorInfoKind::kSfDoors;
      choice->fileName = kind.fileName;
      choice->chosenBy = "Corvane.cfg line 10 (";
      choice->chosenBy += kind.doorType;
      choice->chosenBy += ")";
      return true;
    }
  }
  *reason = "DoorType \"";
  *reason += Config.DoorType;
  *reason += "\" in line 10 of Corvane.cfg is not DOOR, MAIN, MESS or FILE";
  return false;
}

namespace {

// The run-time errors of every step name the routine the start-up calls.
constexpr std::string_view kReadRoutine = "ReadDoorInfo";

// An unknown DoorType names no file at all; the door cannot find its caller,
// the same outcome as a missing door information file, so it ends with
// error 2 before any port is opened.
void ChooseDoorInfoOrEnd() {
  DoorInfoChoice choice;
  Text255 reason;
  if (!ChooseDoorInfo(&choice, &reason)) {
    // The sysop needs the why beside the run-time error that follows it.
    ConsoleReport(reason);
    RunTimeErrorAt(kDosFileNotFound, kReadRoutine,
                   Machine().dropFilePath.empty() ? "no door information file for DoorType"
                                                  : "no door information file for --drop-file");
  }
  Session.DoorInfoName = choice.fileName;
  Session.DoorInfo.Kind = choice.kind;
  Session.DoorInfo.Folder = choice.dir;
}

// The directory the door started in, where it goes back after its first
// look at Corvane.cfg's folders; the file is read from and written back to
// the folder --drop-file named, else this one.
void NoteStartDirectory() {
  DoorInfoFile& info = Session.DoorInfo;
  char dir[decltype(info.Dir)::kCapacity];
  std::size_t dirLength = 0;
  if (!DosCurrentDirectory(dir, sizeof dir, &dirLength)) {
    RunTimeErrorAt(kDosPathNotFound, kReadRoutine, "start directory too long");
  }
  info.Dir = std::string_view(dir, dirLength);
  if (info.Folder.Empty()) info.Folder = info.Dir;
}

// The file's DOS path: its name in the folder it is read from.
BoundedText<1040> DoorInfoPath() {
  const DoorInfoFile& info = Session.DoorInfo;
  BoundedText<1040> path = info.Folder;
  if (!path.Empty() && path[path.Length() - 1] != '\\') path += "\\";
  path += Session.DoorInfoName;
  return path;
}

// An empty file holds no caller: it ends the door with error 100, the read
// that found nothing, as a missing file ends it with error 2.
void OpenDoorInfo(std::string_view name) {
  CheckDos(readFile.Open(DoorInfoPath()), kReadRoutine, name);
  bool kept = false;
  CheckDos(readFile.Keep(kKeptBytes, &kept), kReadRoutine, name);
  LocalLine("Working, Please wait a Second!");
  if (!readFile.Eof()) return;
  char nothing[1];
  std::size_t length = 0;
  CheckDos(readFile.ReadLine(nothing, 0, &length), kReadRoutine, name);  // a read that failed
  Text255 empty = name;
  empty += " is empty: the BBS wrote no caller into it";
  LocalLine(empty);
  RunTimeErrorAt(kDosReadFault, kReadRoutine, name);
}

// lines[n] is line n as the door uses it (its first 30 characters); the
// whole line, up to 255 characters, is kept with its line end.
void ReadDoorInfoLines(std::string_view name, InfoLine* lines) {
  DoorInfoFile& info = Session.DoorInfo;
  const int count = info.Kind == DoorInfoKind::kSfDoors   ? kSfDoorsLines
                    : info.Kind == DoorInfoKind::kDoorSys ? kDoorSysLines
                    : info.Kind == DoorInfoKind::kDorInfo ? kDorInfoLines
                                                          : kDoor32Lines;
  info.LinesPresent = 0;
  for (int n = 1; n <= count; ++n) {
    if (!readFile.Eof()) info.LinesPresent = n;
    char text[kKeptWidth + 1];
    std::size_t length = 0;
    CheckDos(readFile.ReadLine(text, sizeof text, &length), kReadRoutine, name);
    if (length > kKeptWidth && info.Kind == DoorInfoKind::kSfDoors && !IsCounterLine(n)) {
      Text255 note = "Line ";
      note += DecimalText(n);
      note += " of ";
      note += name;
      note += " is longer than 255 characters: only its first 255 go back to the BBS";
      LocalLine(note);
    }
    info.Lines[n - 1] = std::string_view(text, std::min(length, kKeptWidth));
    info.LineEnds[n - 1] = LineEndCode(readFile.LastLineEnd());
    lines[n] = std::string_view(text, std::min(length, kLineWidth));
  }
  info.TailOffset = readFile.Offset();
  info.MoreLines = !readFile.Eof();
  CheckDos(readFile.Failure(), kReadRoutine, name);
  info.EndMark = readFile.EndedAtMark();
}

void ConvertDoorInfo(std::string_view name, const InfoLine* lines) {
  switch (Session.DoorInfo.Kind) {
    case DoorInfoKind::kSfDoors: ConvertSfDoors(lines); break;
    case DoorInfoKind::kDoorSys: ConvertDoorSys(lines); break;
    case DoorInfoKind::kDoor32Sys:
    case DoorInfoKind::kDorInfo:
      if (Session.DoorInfo.Kind == DoorInfoKind::kDoor32Sys) {
        ConvertDoor32(lines);
      } else {
        ConvertDorInfo(lines);
      }
      // Nothing goes back into DOOR32.SYS or DORINFOn.DEF, which hold no
      // counters: the file is done with.
      CheckDos(readFile.Close(), kReadRoutine, name);
      break;
  }
  Session.DoorInfo.DlTodayRead = Session.DlToday;
}

// The caller as the door took them, on the console for the sysop.
void ShowCallerOnConsole() {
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
}

// The run's totals and watch state start afresh with the caller.
void StartRunTotals() {
  Session.RunUploads = 0;
  Session.RunDownloads = 0;
  Session.RunDownloadsCompleted = 0;
  Session.RunUploadBytes = 0;
  Session.RunDownloadBytes = 0;
  Session.RunUploadK = 0;
  Session.RunDownloadK = 0;
  Session.ReportedToSysop = false;
  Session.LoggingOff = false;
  MarkLineStart();
}

}  // namespace

void ReadDoorInfo() {
  ChooseDoorInfoOrEnd();
  const std::string_view name = Session.DoorInfoName.View();
  NoteStartDirectory();
  OpenDoorInfo(name);
  InfoLine lines[DoorInfoFile::kMaxLines + 1];
  ReadDoorInfoLines(name, lines);
  ConvertDoorInfo(name, lines);
  ShowCallerOnConsole();
  StartRunTotals();
}

void CheckDoorInfoUnchanged() {
  const DoorInfoFile& info = Session.DoorInfo;
  if (info.Kind == DoorInfoKind::kDoor32Sys || info.Kind == DoorInfoKind::kDorInfo ||
      !readFile.Changed())
    return;
  const std::string_view name = Session.DoorInfoName.View();
  Text255 reason = name;
  reason +=
      " was changed during the session and is too long (over 1,048,576 bytes) for the"
      " door to have kept a copy: the credits of this transfer are not written back";
  ConsoleReport(reason);
  LogEvent(reason.View());
  Text255 what = name;
  what += " changed during the session";
  RunTimeErrorAt(kDosReadFault, "WriteDoorInfo", what);
}

// Replaces the door information file in the directory it was read from,
// each line with the line end the BBS gave it: every line as the BBS wrote
// it but the counters, which are the numbers their lines hold plus the run
// totals, worked out afresh on every write-back so that each transfer of
// the run counts once. DOOR32.SYS and DORINFOn.DEF are never written.
void WriteDoorInfo() {
  const DoorInfoFile& info = Session.DoorInfo;
  if (info.Kind == DoorInfoKind::kDoor32Sys || info.Kind == DoorInfoKind::kDorInfo) return;
  CheckDoorInfoUnchanged();
  const std::string_view name = Session.DoorInfoName.View();
  DosTextWriter file;
  CheckDos(file.Create(DoorInfoPath()), "WriteDoorInfo", name);
  bool endMark = false;
  if (info.Kind == DoorInfoKind::kDoorSys) {
    WriteDoorSys(file, name, &endMark);
  } else {
    WriteSfDoors(file, name, &endMark);
  }
  if (endMark) CheckDos(file.Write("\x1A"), "WriteDoorInfo", name);
  CheckDos(file.Close(), "WriteDoorInfo", name);
}
