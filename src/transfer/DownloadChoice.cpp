// The downloads a caller chooses in the door before a ZMODEM transfer: the
// names he types, looked up in the areas his level admits, shown with their
// sizes and the time they take, held against his limits for the day, and
// confirmed; then whether he will also upload.
#include "transfer/DownloadChoice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/FileArea.h"
#include "base/Ascii.h"
#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/EventLog.h"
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

namespace {

constexpr std::string_view kAreaTable = "Corfiles.cfg";
constexpr std::string_view kDownloadPrompt = " Download: ";
// What is typed stays on the prompt's line.
constexpr std::size_t kNamesWidth = 80 - kDownloadPrompt.size() - 1;
// The files one choice may hold: one batch, one screen list.
constexpr std::size_t kMostFiles = 99;
constexpr std::size_t kSizeWidth = 13;  // room for every digit of a 32-bit size, grouped

// The names DOS gives its devices: a file name made of one of them (with any
// extension) opens the device, never a file.
constexpr std::string_view kDeviceNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1",
                                             "COM2", "COM3", "COM4", "COM5", "COM6",   "COM7",
                                             "COM8", "COM9", "LPT1", "LPT2", "LPT3",   "LPT4",
                                             "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool IsDeviceName(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
  for (std::string_view device : kDeviceNames) {
    if (SameIgnoringCase(base, device)) return true;
  }
  return false;
}

// Whether a typed name is a plain file name of an area: at most eight
// characters, a dot and three, no path, no drive, not a device and not
// beginning with a dot. Anything else finds nothing.
bool PlainDownloadName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (name.find_first_of("\\/:") != std::string_view::npos) return false;
  if (IsDeviceName(name)) return false;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  const std::string_view ext = name.substr(dot + 1);
  return dot <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

// A name without an extension that holds a wildcard takes every
// extension, as a directory listing of DOS reads it ("GAME*" finds
// GAME1.ZIP); a plain name is looked for as it is.
Text255 SearchPattern(std::string_view name) {
  Text255 pattern = name;
  if (name.find('.') == std::string_view::npos &&
      name.find_first_of("*?") != std::string_view::npos) {
    pattern += ".*";
  }
  return pattern;
}

Text255 AreaFilePath(std::string_view areaPath, std::string_view name) {
  Text255 path = TrimRight(areaPath);
  if (!path.Empty() && path[path.Length() - 1] != '\\' && path[path.Length() - 1] != '/' &&
      path[path.Length() - 1] != ':') {
    path += '\\';
  }
  path += name;
  return path;
}

// The typed line's names: the words between blanks.
std::vector<std::string> TypedNames(std::string_view line) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    names.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return names;
}

// A number with a comma between each three digits, as file lists show sizes.
Text255 GroupedNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  Text255 out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

Text255 Counted(uint64_t n, std::string_view one, std::string_view many) {
  Text255 out = GroupedNumber(n);
  out += ' ';
  out += n == 1 ? one : many;
  return out;
}

struct Choice {
  std::vector<ChosenDownload> files;
  std::vector<FileArea> areas;        // the area of each file
  std::vector<std::string> notFound;  // the names that found nothing
  bool tooMany = false;               // more files matched than one choice holds
};

bool AlreadyChosen(const Choice& choice, std::string_view dosPath) {
  for (const ChosenDownload& file : choice.files) {
    if (SameIgnoringCase(file.DosPath.View(), dosPath)) return true;
  }
  return false;
}

void ReportUnsearchedArea(int16_t line, const FileArea& area, int error) {
  Text255 report = "Area ";
  report += DecimalText(line);
  report += " (";
  report += TrimRight(area.AreaPath);
  report += ") could not be searched for downloads: DOS error ";
  report += DecimalText(error);
  const std::string fault = DosFaultText();
  if (!fault.empty()) {
    report += ", ";
    report += fault;
  }
  SetLocalColor(Pc::LightRed);
  ConsoleWrite(report);
  ConsoleLineEnd();
  if (EventLogOn()) LogEvent(report);
}

// Looks each name up in every area of Corfiles.cfg the caller's level
// admits (the directories of Corfile.dat), in the table's order.
Choice FindChosenFiles(const std::vector<std::string>& names) {
  Choice choice;
  std::vector<bool> found(names.size(), false);
  DosTextReader table;
  CheckDos(table.Open(kAreaTable), "ChooseDownloads", kAreaTable);
  int16_t line = 0;
  while (!table.Eof() && !choice.tooMany) {
    FileArea area;
    ReadAreaLine(table, &area);
    ++line;
    if (area.AreaSecurity > Session.SecurityLevel || TrimRight(area.AreaPath).Empty()) continue;
    for (std::size_t i = 0; i < names.size() && !choice.tooMany; ++i) {
      if (!PlainDownloadName(names[i])) continue;
      std::vector<DosFindResult> results;
      const Text255 pattern = AreaFilePath(area.AreaPath, SearchPattern(names[i]));
      const int error = DosFindFiles(pattern, kMostFiles + 1, &results);
      if (error == kDosNoMoreFiles) continue;
      if (error != kDosOk) {
        // An area whose directory is missing or unreadable has nothing to
        // give; the sysop is told, once for the area.
        ReportUnsearchedArea(line, area, error);
        break;
      }
      for (const DosFindResult& result : results) {
        if (IsDeviceName(result.name)) continue;
        const Text255 path = AreaFilePath(area.AreaPath, result.name);
        found[i] = true;
        if (AlreadyChosen(choice, path.View())) continue;
        if (choice.files.size() == kMostFiles) {
          choice.tooMany = true;
          break;
        }
        ChosenDownload file;
        file.Area = line;
        file.DosPath = path;
        file.Name = result.name;
        file.Size = result.size;
        choice.files.push_back(file);
        choice.areas.push_back(area);
      }
    }
  }
  CheckDos(table.Close(), "ChooseDownloads", kAreaTable);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!found[i]) choice.notFound.push_back(names[i]);
  }
  return choice;
}

uint64_t TotalBytes(const Choice& choice) {
  uint64_t total = 0;
  for (const ChosenDownload& file : choice.files) total += file.Size;
  return total;
}

// Whole minutes the bytes take at the caller's speed (ten bits a byte on
// the line), rounded up; 0 when the speed is not known.
int64_t EstimatedMinutes(uint64_t bytes) {
  if (Session.BaudRate == 0) return 0;
  const uint64_t seconds = (bytes * 10 + Session.BaudRate - 1) / Session.BaudRate;
  return static_cast<int64_t>((seconds + 59) / 60);
}

void ShowPrompt() {
  SendToCaller(kBlankLine);
  ConsoleLineEnd();
  constexpr std::string_view kAsk =
      " Type the names of the files to download, * and ? allowed, blanks between,";
  constexpr std::string_view kEnter = " and press Enter.  Enter alone: no downloads.";
  screen::Piece(Pc::LightCyan, PadRight(kAsk, 80), kAsk);
  ConsoleLineEnd();
  screen::Piece(Pc::LightCyan, PadRight(kEnter, 80), kEnter);
  ConsoleLineEnd();
  screen::Both(Pc::Yellow, kDownloadPrompt);
  screen::SetColor(Pc::White);
}

// One line of the list: the area's name, the file's name and its size
// right-aligned under the head.
void ShowChosenFile(const FileArea& area, const ChosenDownload& file) {
  screen::Plain(" ");
  screen::DataPiece(Pc::LightCyan, PadRight(TrimRight(area.AreaName), 31));
  screen::Plain(" ");
  screen::DataPiece(Pc::White, PadRight(file.Name.View(), 12));
  const Text255 size = GroupedNumber(file.Size);
  Text255 shown = screen::Blanks(kSizeWidth - size.Length());
  shown += size;
  screen::Both(Pc::LightGreen, shown);
  SendToCaller(screen::Blanks(80 - 1 - 31 - 1 - 12 - kSizeWidth));
  ConsoleLineEnd();
}

void ShowChoice(const Choice& choice) {
  SendToCaller(kBlankLine);
  ConsoleLineEnd();
  if (!choice.files.empty() && !choice.tooMany) {
    constexpr std::string_view kHead = " Area                            File                 Size";
    screen::Piece(Pc::Yellow, PadRight(kHead, 80), kHead);
    ConsoleLineEnd();
    for (std::size_t i = 0; i < choice.files.size(); ++i) {
      ShowChosenFile(choice.areas[i], choice.files[i]);
    }
  }
  for (const std::string& name : choice.notFound) {
    screen::Plain(" ");
    screen::DataPiece(Pc::White, name);
    constexpr std::string_view kNotFound = " was not found in your file areas.";
    const std::size_t used = 1 + name.size() + kNotFound.size();
    screen::Piece(Pc::LightRed, PadRight(kNotFound, kNotFound.size() + (used < 80 ? 80 - used : 0)),
                  kNotFound);
    ConsoleLineEnd();
  }
  if (choice.tooMany) {
    Text255 line = " More than ";
    line += DecimalText(kMostFiles);
    line += " files match, that is more than one transfer takes.";
    screen::Piece(Pc::LightRed, PadRight(line, 80), line);
    ConsoleLineEnd();
  }
  if (choice.files.empty() || choice.tooMany) return;
  const uint64_t bytes = TotalBytes(choice);
  Text255 total = " ";
  total += Counted(choice.files.size(), "file", "files");
  total += ", ";
  total += Counted(bytes, "byte", "bytes");
  if (Session.BaudRate != 0) {
    total += ": about ";
    total += Counted(static_cast<uint64_t>(EstimatedMinutes(bytes)), "minute", "minutes");
    total += " at ";
    total += DecimalText(Session.BaudRate);
    total += " bps";
  }
  total += '.';
  screen::Piece(Pc::LightMagenta, PadRight(total, 80), total);
  ConsoleLineEnd();
}

void ShowRefusal(const Text255& line) {
  screen::Piece(Pc::LightRed, PadRight(line, 80), line);
  ConsoleLineEnd();
}

// The limits of the day held against the choice before anything is sent:
// each one it passes is told with how much. True when none is passed.
bool WithinLimits(const Choice& choice) {
  bool within = true;
  const auto files = static_cast<int64_t>(choice.files.size());
  const int64_t filesLeft = int64_t{Session.DlPerDay} - Session.DlToday;
  if (files > filesLeft) {
    within = false;
    Text255 line = " Sorry, that is ";
    line += Counted(static_cast<uint64_t>(files - filesLeft), "file", "files");
    line += " over your downloads per day limit: ";
    line += DecimalText(filesLeft < 0 ? 0 : filesLeft);
    line += " left today.";
    ShowRefusal(line);
  }
  const auto bytes = static_cast<int64_t>(TotalBytes(choice));
  int64_t bytesLeft = int64_t{Session.DailyBytes} - Session.BytesToday - Session.RunDownloadBytes;
  if (bytesLeft < 0) bytesLeft = 0;
  if (bytes > bytesLeft) {
    within = false;
    Text255 line = " Sorry, that is ";
    line += Counted(static_cast<uint64_t>(bytes - bytesLeft), "byte", "bytes");
    line += " over your bytes per day limit: ";
    line += GroupedNumber(static_cast<uint64_t>(bytesLeft));
    line += " left today.";
    ShowRefusal(line);
  }
  const int32_t overRatio = RatioExcess(
      UploadsSoFar(), int32_t{DownloadsSoFar()} + static_cast<int32_t>(files), Config.RatioLimit);
  if (overRatio > 0) {
    within = false;
    Text255 line = " Sorry, that is ";
    line += Counted(static_cast<uint64_t>(overRatio), "download", "downloads");
    line += " over your upload/download ratio.";
    ShowRefusal(line);
  }
  const int64_t minutes = EstimatedMinutes(static_cast<uint64_t>(bytes));
  const int64_t minutesLeft = Session.MinutesRemaining;
  if (Session.BaudRate != 0 && minutes > minutesLeft) {
    within = false;
    Text255 line = " Sorry, that takes about ";
    line += Counted(static_cast<uint64_t>(minutes), "minute", "minutes");
    line += ", ";
    line += DecimalText(minutes - minutesLeft);
    line += " more than your time left.";
    ShowRefusal(line);
  }
  return within;
}

// A Y/N question asked until it is answered, in the manner of the
// automatic log-off question.
bool AskYesNo(std::string_view question) {
  for (;;) {
    if (Session.PortNumber != 0) CheckCarrier();
    SendToCaller(kBlankLine);
    ConsoleLineEnd();
    screen::Piece(Pc::LightCyan, question, question);
    ComFlushRx(Session.PortNumber);
    const uint8_t key = WaitForKey();
    if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
      EchoAnswer(key);
      screen::CallerLineFeed();  // the answered question stays on the caller's screen
      return key == 'Y' || key == 'y';
    }
    SendCharToCaller(screen::kBell);
    EchoAnswer(key);
  }
}

void LogChoice(const Choice& choice) {
  if (!EventLogOn()) return;
  std::string event = "downloads chosen:";
  for (const ChosenDownload& file : choice.files) {
    event += ' ';
    event += file.DosPath.View();
  }
  LogEvent(event);
}

}  // namespace

std::vector<ChosenDownload> ChooseDownloads() {
  for (;;) {
    ShowPrompt();
    TypedLinePrompt prompt;
    prompt.max = kNamesWidth;
    prompt.column = kDownloadPrompt.size();
    prompt.echoColor = Pc::White;
    Text255 typed;
    ReadTypedLine(prompt, &typed);
    const std::vector<std::string> names = TypedNames(typed.View());
    if (names.empty()) return {};

    const Choice choice = FindChosenFiles(names);
    ShowChoice(choice);
    if (choice.files.empty()) {
      ShowRefusal(" Nothing to download found, please choose again.");
      continue;
    }
    if (choice.tooMany || !WithinLimits(choice)) {
      ShowRefusal(" Please choose again.");
      continue;
    }
    if (AskYesNo(" Download these files? (Y/N) ")) {
      LogChoice(choice);
      return choice.files;
    }
  }
}

bool AskAlsoUpload() { return AskYesNo(" Will you also upload files in this transfer? (Y/N) "); }
