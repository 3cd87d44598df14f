// Machine.cfg: one setting a line, "name = value", where a name may be two
// words ("drive C", "run .com") and "#" starts a comment.
#include "platform/MachineConfig.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

MachineConfig installed;
bool installedOnce = false;
int door32Fd = -1;
bool door32Telnet = false;
CommandLineSettings commandLine;

}  // namespace

MachineConfig MachineConfigDefaults() {
  MachineConfig config;
  config.drives.push_back({'C', "/"});
  ComSetting com1;
  com1.port = 1;
  com1.device = com1.value = "/dev/ttyS0";
  ComSetting com2;
  com2.port = 2;
  com2.device = com2.value = "/dev/ttyS1";
  config.coms = {com1, com2};
  return config;
}

namespace {

std::string Trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The words of a text, parted by white space. Plain code rather than a
// string stream: a stream's first use sets up the C++ locale, a tenth of a
// short session's work.
std::vector<std::string> Words(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::vector<std::string> words;
  for (std::size_t at = text.find_first_not_of(kSpace); at != std::string_view::npos;) {
    const std::size_t end = std::min(text.find_first_of(kSpace, at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = text.find_first_not_of(kSpace, end);
  }
  return words;
}

// A decimal number of digits only, within [low, high].
bool ParseDecimal(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 10) return false;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

// "HOST:PORT", or "[v6 address]:PORT".
bool ParseAddress(const std::string& text, std::string* host, int* port, std::string* reason) {
  std::size_t colon;
  if (!text.empty() && text[0] == '[') {
    std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      *reason = "bad address \"" + text + "\" (expected [ADDRESS]:PORT)";
      return false;
    }
    *host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.rfind(':');
    if (colon == std::string::npos) {
      *reason = "bad address \"" + text + "\" (expected HOST:PORT)";
      return false;
    }
    *host = text.substr(0, colon);
  }
  if (host->empty()) {
    *reason = "bad address \"" + text + "\" (no host before the port)";
    return false;
  }
  long n = 0;
  if (!ParseDecimal(text.substr(colon + 1), 1, 65535, &n)) {
    *reason = "bad port in \"" + text + "\" (1 to 65535)";
    return false;
  }
  *port = static_cast<int>(n);
  return true;
}

// The reason for a word after the line's device, address or descriptor that
// is none of the words it takes (the first word the flag words did not take:
// a mistyped word, or one given twice).
std::string UnknownLineWord(const std::vector<std::string>& words, const std::string& takes) {
  const std::string& word = words.back();
  std::string before = words[0];
  for (std::size_t i = 1; i + 1 < words.size(); ++i) before += " " + words[i];
  const std::string lower = Lower(word);
  if (lower == "raw" || lower == "utf8" || lower == "auto" || lower == "answer") {
    return "\"" + word + "\" is given twice";
  }
  return "unknown word \"" + word + "\" after " + before + " (it takes " + takes + ")";
}

bool ParseCom(int port, const std::string& value, ComSetting* com, std::string* reason) {
  com->port = port;
  com->value = value;
  std::vector<std::string> words = Words(value);
  // "raw", "utf8" (or "auto") and, on a descriptor, "answer" follow the
  // device, address or descriptor, in any order.
  std::size_t flagWords = 0;
  while (words.size() > 1) {
    const std::string word = Lower(words.back());
    bool* flag = word == "raw"      ? &com->raw
                 : word == "utf8"   ? &com->utf8
                 : word == "auto"   ? &com->autoUtf8
                 : word == "answer" ? &com->answer
                                    : nullptr;
    if (!flag || *flag) break;
    *flag = true;
    words.pop_back();
    ++flagWords;
  }
  if (com->utf8 && com->autoUtf8) {
    *reason = "a line is utf8 or auto, not both";
    return false;
  }
  const std::string kind = Lower(words[0]);
  if (com->answer && kind != "fd" && kind != "stdio") {
    *reason = "answer is for an inherited call (fd N answer, stdio answer)";
    return false;
  }
  if (com->answer && com->raw) {
    *reason = "a line is raw or answer, not both (answer opens the telnet negotiation)";
    return false;
  }
  if (kind == "stdio") {
    com->kind = ComSetting::kStdio;
    if (words.size() != 1) {
      *reason = UnknownLineWord(words, "raw, answer, utf8 or auto");
      return false;
    }
    return true;
  }
  if (kind == "door32") {
    com->kind = ComSetting::kDoor32;
    if (words.size() != 1) {
      *reason = UnknownLineWord(words, "raw, utf8 or auto");
      return false;
    }
    return true;
  }
  if (kind == "listen" || kind == "connect") {
    com->kind = kind == "listen" ? ComSetting::kListen : ComSetting::kConnect;
    if (words.size() > 2) {
      *reason = UnknownLineWord(words, "raw, utf8 or auto");
      return false;
    }
    if (words.size() != 2) {
      *reason = kind + " takes one ADDRESS:PORT";
      return false;
    }
    return ParseAddress(words[1], &com->host, &com->tcpPort, reason);
  }
  if (kind == "fd") {
    com->kind = ComSetting::kFd;
    long fd = 0;
    if (words.size() > 2) {
      *reason = UnknownLineWord(words, "raw, utf8, auto or answer");
      return false;
    }
    if (words.size() != 2 || !ParseDecimal(words[1], 0, INT_MAX, &fd)) {
      *reason = "fd takes one descriptor number";
      return false;
    }
    // 0, 1 and 2 are the console's: the door cannot share them with a line.
    if (fd < 3) {
      *reason = "fd " + words[1] +
                " is the console's (stdin, stdout, stderr); give the line another descriptor";
      return false;
    }
    com->fd = static_cast<int>(fd);
    return true;
  }
  // Anything else is a device path: it names a file, so it has a slash.
  std::string path = value;
  for (; flagWords > 0; --flagWords) path = Trim(path.substr(0, path.find_last_of(" \t")));
  if (path.find('/') == std::string::npos) {
    *reason = "unknown line kind \"" + words[0] +
              "\" (a device path, listen ADDRESS:PORT, connect HOST:PORT, fd N, stdio or door32)";
    return false;
  }
  com->kind = ComSetting::kDevice;
  com->device = path;
  return true;
}

// One "name = value" line into the config; false with the reason.
bool ParseSetting(const std::string& name, const std::string& value, int line,
                  MachineConfig* config, std::vector<std::string>* seen, std::string* reason) {
  std::vector<std::string> nameWords = Words(name);
  std::string key = Lower(name);
  if (nameWords.size() == 2) key = Lower(nameWords[0]) + " " + Lower(nameWords[1]);
  for (const std::string& earlier : *seen) {
    if (earlier == key) {
      *reason = "\"" + name + "\" is set twice";
      return false;
    }
  }
  seen->push_back(key);

  if (nameWords.size() == 2 && Lower(nameWords[0]) == "drive") {
    const std::string& letter = nameWords[1];
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
      *reason = "bad drive letter \"" + letter + "\" (A to Z)";
      return false;
    }
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    for (DriveSetting& drive : config->drives) {
      if (drive.letter == upper) {
        drive.hostDir = value;
        drive.line = line;
        return true;
      }
    }
    config->drives.push_back({upper, value, line});
    return true;
  }
  if (nameWords.size() == 1 && key.size() == 4 && key.compare(0, 3, "com") == 0 && key[3] >= '1' &&
      key[3] <= '8') {
    ComSetting com;
    if (!ParseCom(key[3] - '0', value, &com, reason)) return false;
    com.line = line;
    for (ComSetting& existing : config->coms) {
      if (existing.port == com.port) {
        existing = com;
        return true;
      }
    }
    config->coms.push_back(com);
    return true;
  }
  if (nameWords.size() == 1 && key.size() > 3 && key.compare(0, 3, "com") == 0) {
    *reason = "unknown port \"" + name + "\" (com1 to com8)";
    return false;
  }
  if (key == "hangup file") {
    config->hangupFile = value;
    return true;
  }
  if (key == "run .com") {
    config->runCom = value;
    return true;
  }
  if (key == "upload program") {
    config->uploadProgram = Words(value);
    config->uploadProgramLine = line;
    return true;
  }
  if (key == "upload timeout") {
    long seconds = 0;
    if (!ParseDecimal(value, 1, kUploadTimeoutMostSeconds, &seconds)) {
      *reason = "upload timeout is a number of seconds from 1 to " +
                std::to_string(kUploadTimeoutMostSeconds) + ", not \"" + value + "\"";
      return false;
    }
    config->uploadTimeoutSeconds = static_cast<int>(seconds);
    return true;
  }
  if (key == "ledger") {
    config->ledger = value;
    config->ledgerLine = line;
    return true;
  }
  if (key == "log") {
    config->log = value;
    config->logLine = line;
    return true;
  }
  if (key == "drop file") {
    // A name, not a path; SFDOORS.DAT is Corvane.cfg line 10's to choose.
    DropFileKind kind = DropFileKind::kDoorType;
    if (value.find('/') == std::string::npos &&
        DropFileKindOfName(value, &kind, &config->dorInfoNode) && kind != DropFileKind::kSfDoors) {
      config->dropFile = kind;
    } else {
      *reason = "drop file is DOOR.SYS, DOOR32.SYS or DORINFO1.DEF to DORINFO9.DEF, not \"" +
                value + "\" (without the setting Corvane.cfg line 10 chooses the file)";
      return false;
    }
    config->dropFileLine = line;
    return true;
  }
  if (key == "daily downloads" || key == "daily bytes") {
    long n = 0;
    if (!ParseDecimal(value, 0, INT32_MAX, &n)) {
      *reason = name + " is a number from 0 to 2147483647, not \"" + value + "\"";
      return false;
    }
    (key == "daily downloads" ? config->dailyDownloads : config->dailyBytes) = n;
    return true;
  }
  if (key == "transfer") {
    const std::string mode = Lower(value);
    if (mode != "zmodem" && mode != "bimodem") {
      *reason = "transfer is zmodem or bimodem, not \"" + value + "\"";
      return false;
    }
    config->transfer = mode == "zmodem" ? TransferMode::kZmodem : TransferMode::kBimodem;
    config->transferLine = line;
    return true;
  }
  if (key == "sz" || key == "rz") {
    (key == "sz" ? config->szProgram : config->rzProgram) = value;
    return true;
  }
  if (key == "zmodem escape") {
    const std::string answer = Lower(value);
    if (answer != "yes" && answer != "no") {
      *reason = "zmodem escape is yes or no, not \"" + value + "\"";
      return false;
    }
    config->zmodemEscape = answer == "yes";
    return true;
  }
  if (key == "console") {
    // Its character set and where it goes, each at most once, in any order.
    bool charset = false, place = false;
    for (const std::string& word : Words(value)) {
      const std::string mode = Lower(word);
      bool* given = mode == "utf8" || mode == "cp437" ? &charset : &place;
      const bool known = mode == "utf8" || mode == "cp437" || mode == "stdout" ||
                         mode == "stderr" || mode == "none" || word.find('/') != std::string::npos;
      if (!known || *given) {
        *reason = "console is utf8 or cp437, and stdout, stderr, none or a file's path, not \"" +
                  value + "\"";
        return false;
      }
      *given = true;
      if (mode == "utf8" || mode == "cp437") {
        config->consoleCp437 = mode == "cp437";
      } else if (mode == "stdout") {
        config->consoleTo = MachineConfig::ConsoleTo::kStdout;
      } else if (mode == "stderr") {
        config->consoleTo = MachineConfig::ConsoleTo::kStderr;
      } else if (mode == "none") {
        config->consoleTo = MachineConfig::ConsoleTo::kNowhere;
      } else {
        config->consoleTo = MachineConfig::ConsoleTo::kFile;
        config->consoleFile = word;
      }
    }
    if (place) config->consoleLine = line;
    return true;
  }
  if (key == "volume wait") {
    // Whole seconds; an hour at most, so a typo cannot hold a caller for a day.
    const bool digits = !value.empty() && value.size() <= 4 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const int seconds = digits ? std::atoi(value.c_str()) : -1;
    if (seconds < 0 || seconds > kVolumeWaitMostSeconds) {
      *reason = "volume wait is a number of seconds from 0 to " +
                std::to_string(kVolumeWaitMostSeconds) + ", not \"" + value + "\"";
      return false;
    }
    config->volumeWaitSeconds = seconds;
    return true;
  }
  *reason = "unknown setting \"" + name + "\"";
  return false;
}

}  // namespace

namespace {

// The first setting only the ZMODEM mode reads, as written.
struct ZmodemOnly {
  std::string name;
  int line = 0;  // 0: none
};

// One line of the file or one --set: a comment and blank line set nothing.
// The reason is left empty when the line is good.
void ParseLine(std::string line, int number, MachineConfig* parsed, std::vector<std::string>* seen,
               ZmodemOnly* zmodemOnly, std::string* reason) {
  std::size_t hash = line.find('#');
  if (hash != std::string::npos) line.erase(hash);
  line = Trim(line);
  if (line.empty()) return;
  std::size_t equals = line.find('=');
  std::string name = equals == std::string::npos ? "" : Trim(line.substr(0, equals));
  std::string value = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
  if (equals == std::string::npos) {
    *reason = "expected \"name = value\"";
  } else if (name.empty()) {
    *reason = "no setting name before \"=\"";
  } else if (Words(name).size() > 2) {
    *reason = "unknown setting \"" + name + "\"";
  } else if (value.empty()) {
    *reason = "\"" + name + "\" has no value";
  } else {
    ParseSetting(name, value, number, parsed, seen, reason);
    const std::string key = seen->empty() ? "" : seen->back();
    if (zmodemOnly->line == 0 && (key == "sz" || key == "rz" || key == "zmodem escape"))
      *zmodemOnly = {name, number};
  }
}

}  // namespace

bool DropFileKindOfName(const std::string& path, DropFileKind* kind, char* dorInfoNode) {
  const std::string name = Lower(path.substr(path.rfind('/') + 1));
  if (name == "sfdoors.dat") {
    *kind = DropFileKind::kSfDoors;
  } else if (name == "door.sys") {
    *kind = DropFileKind::kDoorSys;
  } else if (name == "door32.sys") {
    *kind = DropFileKind::kDoor32Sys;
  } else if (name.size() == 12 && name.compare(0, 7, "dorinfo") == 0 && name[7] >= '1' &&
             name[7] <= '9' && name.compare(8, 4, ".def") == 0) {
    *kind = DropFileKind::kDorInfo;
    *dorInfoNode = name[7];
  } else {
    return false;
  }
  return true;
}

void SetCommandLineSettings(const CommandLineSettings& settings) { commandLine = settings; }

bool ParseMachineConfig(const std::string& text, MachineConfig* config, std::string* error) {
  MachineConfig parsed = MachineConfigDefaults();
  std::vector<std::string> seen;
  // An editor's UTF-8 byte-order mark is no part of the first setting.
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  int number = 0;
  ZmodemOnly zmodemOnly;
  // Line by line, as lines end in LF (a CR before it is white space).
  while (!rest.empty()) {
    const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
    const std::string line(rest.substr(0, lineEnd));
    rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
    std::string reason;
    ParseLine(line, ++number, &parsed, &seen, &zmodemOnly, &reason);
    if (!reason.empty()) {
      *error = MachineConfigPlace(number) + ": " + reason;
      return false;
    }
  }
  // The command line's settings come after the file's and override them;
  // only a name given twice on the command line is set twice.
  std::vector<std::string> seenOnCommandLine;
  for (std::size_t i = 0; i < commandLine.sets.size(); ++i) {
    const int place = -static_cast<int>(i) - 1;
    std::string reason;
    ParseLine(commandLine.sets[i], place, &parsed, &seenOnCommandLine, &zmodemOnly, &reason);
    if (reason.empty() &&
        Trim(commandLine.sets[i].substr(0, commandLine.sets[i].find('#'))).empty())
      reason = "expected \"name = value\"";
    if (!reason.empty()) {
      *error = MachineConfigPlace(place) + ": " + reason;
      return false;
    }
  }
  if (!commandLine.dropFilePath.empty()) {
    if (!DropFileKindOfName(commandLine.dropFilePath, &parsed.dropFile, &parsed.dorInfoNode)) {
      *error = "--drop-file " + commandLine.dropFilePath +
               ": the name is not SFDOORS.DAT, DOOR.SYS, DOOR32.SYS or DORINFO1.DEF to "
               "DORINFO9.DEF";
      return false;
    }
    parsed.dropFilePath = commandLine.dropFilePath;
    parsed.dropFileLine = 0;
  }
  // The caller on stdio: one line at most, and the console elsewhere
  // (stderr unless the console setting says where).
  int stdioLine = 0;
  for (const ComSetting& com : parsed.coms) {
    if (com.kind != ComSetting::kStdio) continue;
    if (stdioLine != 0) {
      *error = MachineConfigPlace(com.line) + ": com" + std::to_string(com.port) +
               " = stdio: only one line can be the caller on stdin and stdout";
      return false;
    }
    stdioLine = com.line;
  }
  if (stdioLine != 0 && parsed.consoleLine == 0)
    parsed.consoleTo = MachineConfig::ConsoleTo::kStderr;
  if (stdioLine != 0 && parsed.consoleTo == MachineConfig::ConsoleTo::kStdout) {
    *error = MachineConfigPlace(parsed.consoleLine) +
             ": console = stdout: stdout is the caller's on a stdio line (say stderr, none or a "
             "file)";
    return false;
  }
  // A door32 line has no call of its own: only DOOR32.SYS names one.
  for (const ComSetting& com : parsed.coms) {
    if (com.kind == ComSetting::kDoor32 && parsed.dropFile != DropFileKind::kDoor32Sys) {
      *error = MachineConfigPlace(com.line) + ": com" + std::to_string(com.port) +
               " = door32 takes its call from DOOR32.SYS: set \"drop file = DOOR32.SYS\" too";
      return false;
    }
  }
  // The ZMODEM programs and their escaping serve only that mode: set alone
  // they would change nothing, which a sysop should hear of.
  if (zmodemOnly.line != 0 && parsed.transfer != TransferMode::kZmodem) {
    *error = MachineConfigPlace(zmodemOnly.line) + ": \"" + zmodemOnly.name +
             "\" is for the ZMODEM mode: set \"transfer = zmodem\" too";
    return false;
  }
  *config = parsed;
  return true;
}

std::string MachineConfigPlace(int line) {
  if (line < 0 && static_cast<std::size_t>(-line) <= commandLine.sets.size()) {
    return "--set '" + Trim(commandLine.sets[static_cast<std::size_t>(-line) - 1]) + "'";
  }
  return line > 0 ? "Machine.cfg line " + std::to_string(line) : std::string("Machine.cfg");
}

void SetMachine(const MachineConfig& config) {
  installed = config;
  installedOnce = true;
}

void SetDoor32Call(int fd, bool telnet) {
  door32Fd = fd;
  door32Telnet = telnet;
}

bool Door32Call(int* fd, bool* telnet) {
  *fd = door32Fd;
  *telnet = door32Telnet;
  return door32Fd >= 0;
}

const MachineConfig& Machine() {
  if (!installedOnce) {
    installed = MachineConfigDefaults();
    installedOnce = true;
  }
  return installed;
}
