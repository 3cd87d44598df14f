#include "handover/DoorInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "support/DosText.h"
#include "support/Scenario.h"

namespace {

// A caller as a BBS writes it; every line holds a plain value, so a read and
// a write-back give the same file again.
const std::vector<std::string> kCaller = {
    "42",    "Ann Example", "Town", "Ann", "2400", "1",   "45",     "c8",    "c9",   "TRUE",
    "20",    "7",           "3",    "c14", "c15",  "c16", "TRUE",   "FALSE", "TRUE", "9600",
    "FALSE", "c2",          "c3",   "c4",  "5",    "1",   "100000", "2000",  "300",  "150"};

// The caller file with some lines changed (line numbers from 1) and cut to
// `count` lines.
std::string CallerFile(const std::map<int, std::string>& changes = {}, std::size_t count = 30) {
  std::vector<std::string> lines = kCaller;
  for (const auto& [number, text] : changes) lines[number - 1] = text;
  lines.resize(count);
  return DosLines(lines);
}

// Entries run in the scenario's child process: read the file the way the
// start-up does (Corvane.cfg chose "DOOR"), then act.
void StartAndRead() {
  PlatformStart();
  Config.DoorType = "DOOR";
  ReadDoorInfo();
}

void ReadOnly() {
  StartAndRead();
  ShowLine("[port ", Session.PortNumber);
  ShowLine("[baud ", Session.BaudRate);
  PlatformExit(0);
}

void ReadValues() {
  StartAndRead();
  ShowLine("[minutes ", Session.MinutesLeft);
  ShowLine("[security ", Session.SecurityLevel);
  ShowLine("[per day ", Session.DlPerDay);
  ShowLine("[today ", Session.DlToday);
  PlatformExit(0);
}

void ReadAndWriteBack() {
  StartAndRead();
  WriteDoorInfo();
  PlatformExit(0);
}

ScenarioResult ReadCallerFile(const std::string& doorInfo, void (*entry)()) {
  Scenario scenario;
  scenario.files["DOOR/SFDOORS.DAT"] = doorInfo;
  return RunScenario(scenario, entry);
}

TEST(DoorInfo, AFileOfPlainValuesIsWrittenBackAsRead) {
  ScenarioResult result = ReadCallerFile(CallerFile(), ReadAndWriteBack);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), CallerFile());
  EXPECT_EQ(result.local.find("rror"), std::string::npos) << result.local;
}

TEST(DoorInfo, ShowsTheCallersValuesLocally) {
  ScenarioResult result = ReadCallerFile(CallerFile({{19, "FALSE"}}), ReadOnly);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_NE(result.local.find("Working, Please wait a Second!\r\n\r\n\r\n\f"
                              "User:      Ann Example\r\n"
                              "Baudrate:  2400\r\n"
                              "TimeRemaining:  45\r\n"
                              "DTE False\r\n"
                              "ID Number: 42\r\n"),
            std::string::npos)
      << result.local;
  // The caller has ANSI, so the local screen turns cyan.
  EXPECT_NE(std::find(result.localColors.begin(), result.localColors.end(), 3),
            result.localColors.end());
}

// One line of the file changed: what is written back for it, and the
// conversion message it gives (empty: none).
struct LineCase {
  int line;
  std::string read;
  std::string written;
  std::string message;
};

class DoorInfoLines : public testing::TestWithParam<LineCase> {};

TEST_P(DoorInfoLines, AreReadAndWrittenBack) {
  const LineCase& c = GetParam();
  ScenarioResult result = ReadCallerFile(CallerFile({{c.line, c.read}}), ReadAndWriteBack);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  std::vector<std::string> written = SplitDosLines(result.File("DOOR/SFDOORS.DAT"));
  ASSERT_EQ(written.size(), 30u);
  EXPECT_EQ(written[c.line - 1], c.written) << "line " << c.line;
  for (int n = 1; n <= 30; ++n) {
    if (n != c.line) {
      EXPECT_EQ(written[n - 1], kCaller[n - 1]) << "line " << n;
    }
  }
  if (c.message.empty()) {
    EXPECT_EQ(result.local.find("rror"), std::string::npos) << result.local;
  } else {
    EXPECT_NE(result.local.find("\r\n" + c.message + "\r\n"), std::string::npos) << result.local;
  }
}

const std::string k40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
const std::string k300 = std::string(290, 'n') + "0123456789";

// The door uses the first characters of a line; the BBS gets every line back
// as it wrote it, but the counters, which are raised from the whole number
// their line holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoorInfoLines,
    testing::Values(
        LineCase{1, "12345", "12345", ""},  // the door's ID is 1234; the line stays
        LineCase{1, "x", "x", "Error in Numeric Conversion"},
        LineCase{2, k40, k40, ""},  // and line 3 is still the next line
        LineCase{2, k300, k300.substr(0, 255),
                 "Line 2 of SFDOORS.DAT is longer than 255 characters: only its first 255 go back "
                 "to the BBS"},
        LineCase{3, k40, k40, ""}, LineCase{5, "38400", "38400", ""},
        LineCase{6, "COM1", "COM1", ""}, LineCase{7, "7 ", "7 ", "Error in Numeric Conversion"},
        LineCase{8, "", "", ""}, LineCase{10, "true", "true", ""},  // ANSI off: only "TRUE" is true
        LineCase{11, "$1F", "$1F", ""}, LineCase{12, "  17", "17", ""},
        LineCase{12, "17 ", "0", "Error in Numeric Conversion"},
        LineCase{12, "70000", "70000", ""},  // the door's 16-bit field holds 4464
        LineCase{13, "", "0", "Error in Numeric Conversion"}, LineCase{17, "False", "False", ""},
        LineCase{17, "", "", ""}, LineCase{18, "no", "no", ""},
        LineCase{19, "False", "False", ""},  // DTE true: only "FALSE" is false
        LineCase{20, "020", "020", ""}, LineCase{20, "fast", "fast", "Error in Numeric Conversion"},
        LineCase{21, "no", "no", ""},
        LineCase{25, "32768", "32768", ""},  // the door allows 32767 a day
        LineCase{25, "x", "x", "Error in Conversion of Dl per day"},
        LineCase{26, "x", "0", "Error in Conversion of Dl today"},
        LineCase{26, "99999999999999999999", "9223372036854775807",
                 ""},  // past 64 bits: held at the largest
        LineCase{26, std::string(300, '1'), "9223372036854775807", ""},
        LineCase{27, "x", "x", "Error in conversion of Daily bytes"},
        LineCase{28, "x", "0", "Error in conversion of Bytes Today"},
        LineCase{28, "9999000", "9999000", ""},
        LineCase{29, "x", "0", " Error in numeric conversion "},
        LineCase{29, "$FFFFF", "1048575", ""},  // not a decimal: the value the door read
        LineCase{30, "x", "0", "error in numeric conversion "},
        LineCase{30, "1234567890123", "1234567890123", ""}));

// Minutes left, security, downloads allowed and made today, written as wide
// as a BBS of today writes them: a whole decimal is read whole and held
// within 16 bits; anything else is read from the line's first characters
// (3 for lines 7 and 11, 2 for 25 and 26). Every line goes back as written.
struct WidthCase {
  std::string text;
  int threeWide;  // lines 7 and 11
  int twoWide;    // lines 25 and 26
  bool message;   // lines 7 and 11 give theirs
};

class DoorInfoWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(DoorInfoWidths, AWholeDecimalIsReadWholeAndHeldWithin16Bits) {
  const WidthCase& c = GetParam();
  const std::string file = CallerFile({{7, c.text}, {11, c.text}, {25, c.text}, {26, c.text}});
  ScenarioResult result = ReadCallerFile(file, ReadValues);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  for (const auto& [label, value] :
       std::vector<std::pair<std::string, int>>{{"minutes", c.threeWide},
                                                {"security", c.threeWide},
                                                {"per day", c.twoWide},
                                                {"today", c.twoWide}}) {
    EXPECT_NE(result.local.find("[" + label + " " + std::to_string(value) + "\r\n"),
              std::string::npos)
        << c.text << " " << label << "\n"
        << result.local;
  }
  EXPECT_EQ(result.local.find("Error in Numeric Conversion") != std::string::npos, c.message)
      << result.local;
  EXPECT_EQ(result.local.find("Dl per day"), std::string::npos) << result.local;

  result = ReadCallerFile(file, ReadAndWriteBack);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  // Line 26 is a counter: one that is not a whole decimal goes back as the number the door read.
  const std::string line26 = c.message ? std::to_string(c.twoWide) : c.text;
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"),
            CallerFile({{7, c.text}, {11, c.text}, {25, c.text}, {26, line26}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorInfoWidths,
    testing::Values(WidthCase{"9", 9, 9, false}, WidthCase{"99", 99, 99, false},
                    WidthCase{"100", 100, 100, false}, WidthCase{"250", 250, 250, false},
                    WidthCase{"1439", 1439, 1439, false}, WidthCase{"32767", 32767, 32767, false},
                    WidthCase{"32768", 32767, 32767, false},
                    WidthCase{"4294967295", 32767, 32767, false},
                    WidthCase{"-40000", -32768, -32768, false}, WidthCase{"12x", 0, 12, true}));

// DOOR.SYS and DOOR32.SYS, chosen by Machine.cfg: the values the door takes
// from them, and what it takes where a file has none.
void ReadOtherKind() {
  PlatformStart();
  Config.DoorType = "DOOR";
  ReadDoorInfo();
  ShowLine("[port ", Session.PortNumber);
  ShowLine("[ansi ", Session.AnsiOn);
  ShowLine("[per day ", Session.DlPerDay);
  ShowLine("[today ", Session.DlToday);
  ShowLine("[uploads ", Session.TotalUploads);
  ShowLine("[security ", Session.SecurityLevel);
  ConsoleWrite("[short ");
  ConsoleWrite(Session.ShortName);
  ConsoleLineEnd();
  WriteDoorInfo();
  PlatformExit(0);
}

struct KindCase {
  const char* name;     // DOOR.SYS or DOOR32.SYS
  std::string machine;  // Machine.cfg
  std::string written;
  std::vector<std::string> shown;  // on the local screen
};

class DoorInfoKinds : public testing::TestWithParam<KindCase> {};

TEST_P(DoorInfoKinds, AreReadAsTheyMeanTheirLines) {
  const KindCase& c = GetParam();
  Scenario scenario;
  scenario.files["DOOR/Machine.cfg"] = c.machine;
  scenario.files["DOOR/" + std::string(c.name)] = c.written;
  ScenarioResult result = RunScenario(scenario, ReadOtherKind);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  for (const std::string& text : c.shown)
    EXPECT_NE(result.local.find(text + "\r\n"), std::string::npos) << text << "\n" << result.local;
  EXPECT_EQ(result.File("DOOR/" + std::string(c.name)), c.written)
      << "a run without transfers writes nothing back";
}

// The older DOOR.SYS of 31 lines, for a local caller.
// DORINFO1.DEF as its public layout gives it: the BBS, its sysop's first
// and last name, the port, the speed and framing, a reserved line, the
// caller's first and last name, town, graphics, security, minutes left, -1.
const std::vector<std::string> kDorInfo = {
    "Gates BBS", "Dick", "Dennison", "COM1",          "2400 BAUD,N,8,1",
    "0",         "Jose", "Canseco",  "Middletown NY", "1",
    "10",        "60",   "-1"};

std::vector<std::string> DorInfoWith(const std::vector<std::pair<int, std::string>>& changes,
                                     std::size_t count = 13) {
  std::vector<std::string> lines = kDorInfo;
  for (const auto& [number, text] : changes) lines[number - 1] = text;
  lines.resize(count);
  return lines;
}

const std::vector<std::string> kDoorSys31 = {
    "COM0:", "0", "8",        "1",  "N", "Y",        "Y",    "Y",  "Y",     "Ann Example", "Town",
    "",      "",  "pw",       "20", "3", "01/01/26", "2700", "45", "NG",    "24",          "Y",
    "1",     "1", "12/31/99", "42", "Z", "7",        "3",    "0",  "999999"};

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorInfoKinds,
    testing::Values(
        KindCase{"DOOR.SYS",
                 "drop file = DOOR.SYS\n",
                 DosLines(kDoorSys31),
                 {"[port 0", "[ansi 0", "[per day 32767", "[today 0", "[uploads 7", "[short Ann",
                  "DTE True", "ID Number: 42"}},
        KindCase{"DOOR.SYS",
                 "drop file = DOOR.SYS\ndaily downloads = 4\n",
                 DosLines([] {
                   std::vector<std::string> lines = kDoorSys31;
                   lines[0] = "modem";
                   return lines;
                 }()),
                 {"Error in DOOR.SYS line 1: \"modem\" is not COM0: to COM8: (COM0: is local use)",
                  "[port 0", "[per day 4"}},
        KindCase{"DOOR32.SYS",
                 "drop file = DOOR32.SYS\n",
                 "0\n0\n0\nA BBS\n3\nAnn Example\n\n30\n20\n1\n2\n",
                 {"[port 0", "[ansi 1", "[per day 32767", "[today 0", "[uploads 0", "[short Ann",
                  "TimeRemaining:  20", "ID Number: 3"}},
        KindCase{"DOOR32.SYS",
                 "drop file = DOOR32.SYS\ndaily downloads = 12\n",
                 "5\n0\n0\nA BBS\n3\nAnn Example\nAnnie\nhigh\n20\n0\n2\n",
                 {"Error in DOOR32.SYS line 1: comm type \"5\" is not 0 (local), 1 (serial) or 2 "
                  "(telnet)",
                  "Error in Numeric Conversion of DOOR32.SYS line 8", "[port 0", "[ansi 0",
                  "[per day 12", "[short Annie"}},
        // DORINFOn.DEF: nothing is ever written back; the daily limits are
        // Machine.cfg's.
        KindCase{"DORINFO1.DEF",
                 "drop file = DORINFO1.DEF\ndaily downloads = 5\n",
                 DosLines(kDorInfo),
                 {"User:      Jose Canseco", "Baudrate:  2400", "TimeRemaining:  60", "[port 1",
                  "[ansi 1", "[per day 5", "[today 0", "[uploads 0", "[security 10", "[short Jose",
                  "ID Number: 0"}},
        // COM0 is a local session whatever the speed; graphics 0 is plain text.
        KindCase{"DORINFO1.DEF",
                 "drop file = DORINFO1.DEF\n",
                 DosLines(DorInfoWith({{4, "COM0"}, {5, "38400 BAUD,N,8,1"}, {10, "0"}})),
                 {"[port 0", "[ansi 0", "[per day 32767", "Baudrate:  38400"}},
        KindCase{"DORINFO1.DEF",
                 "drop file = DORINFO1.DEF\n",
                 DosLines(DorInfoWith({{4, "COM2"}, {5, "0 BAUD,N,8,1"}})),
                 {"[port 0", "Baudrate:  0"}},
        // RBBS's ANSI is 2, RIP 3; the node's own file by its number, in
        // any case, LF line ends, a caller with no last name, no line 13.
        KindCase{
            "dorinfo3.def",
            "drop file = DORINFO3.DEF\n",
            [] {
              std::string text;
              for (const std::string& line : DorInfoWith({{4, "COM3"}, {8, ""}, {10, "2"}}, 12))
                text += line + "\n";
              return text;
            }(),
            {"User:      Jose", "[port 3", "[ansi 1", "[short Jose", "TimeRemaining:  60"}},
        KindCase{"DORINFO1.DEF",
                 "drop file = DORINFO1.DEF\n",
                 DosLines(DorInfoWith({{4, "modem"}, {5, "fast"}, {10, "3"}, {12, "lots"}})),
                 {"Error in DORINFO1.DEF line 4: \"modem\" is not COM0 to COM8 (COM0 is local use)",
                  "Error in Numeric Conversion of DORINFO1.DEF line 5",
                  "Error in Numeric Conversion of DORINFO1.DEF line 12", "[port 0", "[ansi 1",
                  "TimeRemaining:  0"}}));

// DOOR.SYS counts kilobytes as its hosts do, in 1,024 bytes: lines 30, 48
// and 49 are read in them and raised by the run's byte totals in them,
// rounded down, with 1 to 1,024 bytes counting 1. Each write-back works the
// figure out afresh from the run's totals, so what one transfer leaves of a
// kilobyte counts with the next transfer of the run.
struct KilobyteCase {
  std::vector<int32_t> downloads;  // the run's download bytes after each transfer
  int32_t uploadBytes;
  std::string line30;  // 120 before
  std::string line48;  // 100 before
  std::string line49;  // 200 before
};

KilobyteCase kilobyteCase;

void DoorSysTransfers() {
  StartAndRead();
  ShowLine("[bytes today ", Session.BytesToday);
  ShowLine("[daily bytes ", Session.DailyBytes);
  for (int32_t bytes : kilobyteCase.downloads) {
    Session.RunDownloadBytes = bytes;
    Session.RunUploadBytes = kilobyteCase.uploadBytes;
    WriteDoorInfo();
  }
  PlatformExit(0);
}

class DoorSysKilobytes : public testing::TestWithParam<KilobyteCase> {};

TEST_P(DoorSysKilobytes, AreCountedIn1024Bytes) {
  kilobyteCase = GetParam();
  std::vector<std::string> lines(52, "");
  lines[0] = "COM0:";
  lines[29] = "120";
  lines[30] = "1000";
  lines[47] = "100";
  lines[48] = "200";
  Scenario scenario;
  scenario.files["DOOR/Machine.cfg"] = "drop file = DOOR.SYS\n";
  scenario.files["DOOR/DOOR.SYS"] = DosLines(lines);
  ScenarioResult result = RunScenario(scenario, DoorSysTransfers);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_NE(result.local.find("[bytes today 122880\r\n"), std::string::npos) << result.local;
  EXPECT_NE(result.local.find("[daily bytes 1024000\r\n"), std::string::npos) << result.local;
  const std::vector<std::string> written = SplitDosLines(result.File("DOOR/DOOR.SYS"));
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[29], kilobyteCase.line30);
  EXPECT_EQ(written[47], kilobyteCase.line48);
  EXPECT_EQ(written[48], kilobyteCase.line49);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorSysKilobytes,
    testing::Values(KilobyteCase{{56384}, 0, "175", "100", "255"},  // 55.06: 55
                    KilobyteCase{{1}, 1024, "121", "101", "201"},
                    KilobyteCase{{1025}, 2047, "121", "101", "201"},
                    KilobyteCase{{2048}, 0, "122", "100", "202"},
                    // 600 then 1,200 bytes in all: 1 K, not 1 K for each transfer.
                    KilobyteCase{{600, 1200}, 0, "121", "100", "201"},
                    // 1,500 then 3,100 bytes in all: 3 K where each transfer
                    // alone would make 1.
                    KilobyteCase{{1500, 3100}, 0, "123", "100", "203"}));

TEST(DoorInfo, ConversionMessagesComeInTheirOrder) {
  std::map<int, std::string> bad;
  for (int line : {1, 5, 7, 11, 12, 13, 20, 25, 26, 27, 28, 29, 30}) bad[line] = "?";
  ScenarioResult result = ReadCallerFile(CallerFile(bad), ReadOnly);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  const std::string n = "Error in Numeric Conversion\r\n";
  EXPECT_NE(result.local.find(n + n + n + n + n +  // lines 13, 12, 1, 7, 11
                              "Error in Conversion of Dl per day\r\n"
                              "Error in Conversion of Dl today\r\n"
                              "Error in conversion of Daily bytes\r\n"
                              "Error in conversion of Bytes Today\r\n"
                              " Error in numeric conversion \r\n"
                              "error in numeric conversion \r\n" +
                              n + n),  // lines 20 and 5
            std::string::npos)
      << result.local;
}

TEST(DoorInfo, MissingLinesReadAsEmpty) {
  ScenarioResult result = ReadCallerFile(CallerFile({}, 18), ReadAndWriteBack);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  std::vector<std::string> written = SplitDosLines(result.File("DOOR/SFDOORS.DAT"));
  ASSERT_EQ(written.size(), 30u);
  EXPECT_EQ(written[18], "TRUE");  // line 19
  EXPECT_EQ(written[19], "0");     // line 20
  EXPECT_EQ(written[20], "TRUE");  // line 21
  EXPECT_EQ(written[21], "");      // line 22
  for (int n = 25; n <= 30; ++n) EXPECT_EQ(written[n - 1], "0") << "line " << n;
  EXPECT_NE(result.local.find("Error in Conversion of Dl today\r\n"), std::string::npos);
  EXPECT_NE(result.local.find("error in numeric conversion \r\n"), std::string::npos);

  // With no line 10 at all the caller has no ANSI.
  result = ReadCallerFile(CallerFile({}, 9), ReadAndWriteBack);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_EQ(SplitDosLines(result.File("DOOR/SFDOORS.DAT"))[9], "FALSE");
}

// Each line goes back with the line end the BBS gave it; a line it ended
// with none, and the lines it did not write, take the first line's.
TEST(DoorInfo, LinesEndAtCrLfCrOrLfAndCtrlZEndsTheFile) {
  std::string mixed =
      "42\rAnn Example\nTown\r\nAnn\r\n2400\r\n1\r\n45\x1A"
      "c8\r\n";
  ScenarioResult result = ReadCallerFile(mixed, ReadAndWriteBack);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  // Lines 8 to 30 as the door holds them: what was behind the Ctrl-Z never was the file's.
  const std::vector<std::string> held = {"", "",     "FALSE", "0",    "0", "0",    "", "",
                                         "", "TRUE", "TRUE",  "TRUE", "0", "TRUE", "", "",
                                         "", "0",    "0",     "0",    "0", "0",    "0"};
  std::string expected = "42\rAnn Example\nTown\r\nAnn\r\n2400\r\n1\r\n45\r";
  for (const std::string& line : held) expected += line + "\r";
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), expected + "\x1A")
      << "the file ends with its end mark, as the BBS ended it";
}

// Line 5 and line 6 decide the port: (line 5, line 6, PortNumber, a message).
struct PortCase {
  std::string baud;
  std::string port;
  int portNumber;
  bool message;
};

class DoorInfoPort : public testing::TestWithParam<PortCase> {};

TEST_P(DoorInfoPort, ComesFromTheSpeedAndThePortLine) {
  const PortCase& c = GetParam();
  ScenarioResult result = ReadCallerFile(CallerFile({{5, c.baud}, {6, c.port}}), ReadOnly);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_NE(result.local.find("[port " + std::to_string(c.portNumber) + "\r\n"), std::string::npos)
      << result.local;
  EXPECT_EQ(result.local.find("Error in Numeric Conversion") != std::string::npos, c.message)
      << result.local;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorInfoPort,
    testing::Values(PortCase{"0", "1", 0, false}, PortCase{"00", "1", 0, false},
                    PortCase{"none", "1", 0, true}, PortCase{"2400", "0", 0, false},
                    PortCase{"2400", "1", 1, false}, PortCase{"2400", "2", 2, false},
                    PortCase{"2400", "3", 2, false}, PortCase{"2400", "COM1", 2, false},
                    PortCase{"2400", "1 ", 2, false}));

// Two transfers in one run: the first credits 2 uploads and 1 download of
// 500 bytes, the second one more upload. Each write-back is worked out from
// the values read, so the second holds both transfers, each once.
void TwoTransfers() {
  StartAndRead();
  Session.RunUploads = 2;
  Session.RunDownloads = 1;
  Session.DlToday += 1;
  Session.RunDownloadBytes = 500;
  Session.RunUploadK = 4;
  WriteDoorInfo();
  Session.DoorInfoName = "SECOND.DAT";
  Session.RunUploads = 3;
  Session.RunUploadK = 9;
  WriteDoorInfo();
  PlatformExit(0);
}

TEST(DoorInfo, EachWriteBackCountsTheRunsTransfersOnce) {
  ScenarioResult result = ReadCallerFile(CallerFile(), TwoTransfers);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  std::vector<std::string> first = SplitDosLines(result.File("DOOR/SFDOORS.DAT"));
  std::vector<std::string> second = SplitDosLines(result.File("DOOR/SECOND.DAT"));
  ASSERT_EQ(first.size(), 30u);
  ASSERT_EQ(second.size(), 30u);
  EXPECT_EQ(first[11], "9");     // line 12: 7 + 2
  EXPECT_EQ(first[12], "4");     // line 13: 3 + 1
  EXPECT_EQ(first[25], "2");     // line 26: 1 + 1
  EXPECT_EQ(first[27], "2500");  // line 28: 2000 + 500
  EXPECT_EQ(first[28], "304");   // line 29: 300 + 4
  EXPECT_EQ(second[11], "10");   // 7 + 3, not 9 + 3
  EXPECT_EQ(second[12], "4");
  EXPECT_EQ(second[27], "2500");
  EXPECT_EQ(second[28], "309");
}

void OneMoreOfEach() {
  StartAndRead();
  Session.RunUploads = 1;
  Session.RunDownloads = 1;
  Session.RunUploadK = 1;
  WriteDoorInfo();
  PlatformExit(0);
}

TEST(DoorInfo, SumsNeverWrapIntoANegativeCount) {
  ScenarioResult result =
      ReadCallerFile(CallerFile({{12, "32767"}, {13, "32767"}, {29, "2147483647"}}), OneMoreOfEach);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  std::vector<std::string> written = SplitDosLines(result.File("DOOR/SFDOORS.DAT"));
  ASSERT_EQ(written.size(), 30u);
  EXPECT_EQ(written[11], "32768");
  EXPECT_EQ(written[12], "32768");
  EXPECT_EQ(written[28], "2147483648");
}

void TwoWriteBacks() {
  StartAndRead();
  Session.RunUploads = 1;
  WriteDoorInfo();
  Session.RunUploads = 2;
  WriteDoorInfo();
  PlatformExit(0);
}

// The BBS's lines after the 30th, however they end and however long, come
// back byte for byte, once, after every write-back of the run.
TEST(DoorInfo, LinesAfterTheThirtiethComeBackAsTheyAreAfterEachWriteBack) {
  const std::string tail = "555-0100\r\nno line end here\n" + std::string(5000, 't') + "\rlast";
  ScenarioResult result = ReadCallerFile(CallerFile() + tail +
                                             "\x1A"
                                             "not the BBS's",
                                         TwoWriteBacks);
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), CallerFile({{12, "9"}}) + tail + "\x1A");
}

TEST(DoorInfo, AFailedWriteBackEndsTheDoorAndKeepsTheOldFile) {
  Scenario scenario;
  scenario.files["DOOR/SFDOORS.DAT"] = CallerFile();
  scenario.sim.writeFaults.push_back({"SFDOORS.DAT", 1, 101, false});
  ScenarioResult result = RunScenario(scenario, OneMoreOfEach);
  EXPECT_TRUE(EndedWith(result, 101, "Runtime error 101 at WriteDoorInfo (SFDOORS.DAT).\r\n"));
  EXPECT_EQ(result.File("DOOR/SFDOORS.DAT"), CallerFile());
}

}  // namespace
