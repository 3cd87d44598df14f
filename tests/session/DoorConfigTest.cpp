/*
 * Writes a settings file into a scenario, has the scenario's child read it and print each stored
 * field in brackets, then searches the printed text. The ten valid lines of kSettings are the
 * base: a test passes them whole, swaps one through Settings, or builds its own text for
 * ReadSettings. The parent never looks at Config, only at result.local. Each test asserts exit
 * code 0 before it looks at fields, since a child that stopped early would have shown only some of
 * them.
 */
#include "session/DoorConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "support/DosText.h"
#include "support/Scenario.h"

namespace {

// Entry order is line order, and tests address lines by number from 1: 6 is LogTransfers, 7 the
// ratio, 8 LogoffAllowed, 9 TitleCase. An entry added in the middle shifts those after it.
const std::vector<std::string> kSettings = {
    "Demo BBS", "second line", "C:\\BBS", "C:\\DOOR", "C:\\UPLOADS", "Y", "3", "Y", "Y", "DOOR"};

// Works on a copy, so kSettings stays whole for the next case. The index is not checked, so line
// must be 1 to 10: Settings(7, "x3") replaces index 6.
std::string Settings(int line, const std::string& text) {
  std::vector<std::string> lines = kSettings;
  lines[line - 1] = text;
  return DosLines(lines);
}

// The label brings the opening bracket and this adds the closing one, so an empty value still
// shows, as "[DoorType ]", and a cut value can be told from a longer one.
void ShowText(std::string_view label, std::string_view value) {
  ConsoleWrite(label);
  ConsoleWrite(value);
  ConsoleWrite("]");
  ConsoleLineEnd();
}

// Runs in the scenario's child: read the settings, then show every field so
// the test can see what was stored.
void ReadAndShow() {
  PlatformStart();
  ReadDoorConfig();
  ShowText("[BbsName ", Config.BbsName);
  ShowText("[Line2 ", Config.Line2);
  ShowText("[BbsDir ", Config.BbsDir);
  ShowText("[DoorDir ", Config.DoorDir);
  ShowText("[UploadListDir ", Config.UploadListDir);
  ShowText("[LogTransfers ", Config.LogTransfers ? "Y" : "N");
  ShowText("[RatioLimit ", DecimalText(Config.RatioLimit));
  ShowText("[LogoffAllowed ", Config.LogoffAllowed ? "Y" : "N");
  ShowText("[TitleCase ", Config.TitleCaseDescriptions ? "Y" : "N");
  ShowText("[DoorType ", Config.DoorType);
  PlatformExit(0);
}

ScenarioResult ReadSettings(const std::string& settings) {
  Scenario scenario;
  scenario.files["DOOR/Corvane.cfg"] = settings;
  return RunScenario(scenario, ReadAndShow);
}

bool Shows(const ScenarioResult& result, const std::string& text) {
  return result.local.find(text) != std::string::npos;
}

TEST(DoorConfig, StoresEverySettingAndShowsTheRatio) {
  ScenarioResult result = ReadSettings(DosLines(kSettings));
  ASSERT_EQ(result.exitCode, 0) << result.local;
  // The ratio is the only thing the reading itself shows, on a line of its own.
  EXPECT_EQ(result.local.rfind("3\r\n[BbsName Demo BBS]\r\n", 0), 0u) << result.local;
  for (const char* field : {"[Line2 second line]", "[BbsDir C:\\BBS]", "[DoorDir C:\\DOOR]",
                            "[UploadListDir C:\\UPLOADS]", "[LogTransfers Y]", "[RatioLimit 3]",
                            "[LogoffAllowed Y]", "[TitleCase Y]", "[DoorType DOOR]"}) {
    EXPECT_TRUE(Shows(result, field)) << field << "\n" << result.local;
  }
}

struct RatioCase {
  std::string line;
  int ratio;
  // Whether the conversion error is expected on a line before the ratio.
  bool message;
};

class DoorConfigRatio : public testing::TestWithParam<RatioCase> {};

TEST_P(DoorConfigRatio, ComesFromTheFirstTwoCharacters) {
  const RatioCase& c = GetParam();
  ScenarioResult result = ReadSettings(Settings(7, c.line));
  ASSERT_EQ(result.exitCode, 0) << result.local;
  std::string shown(DecimalText(c.ratio).View());
  std::string expected =
      (c.message ? " Tratio Error in Numeric Conversion\r\n" : "") + shown + "\r\n";
  // Searching backwards from position 0 can match only at the very start, so nothing may be
  // printed before the expected text, nor between the ratio and the first field.
  EXPECT_EQ(result.local.rfind(expected + "[BbsName", 0), 0u) << result.local;
}

// Only two characters count, so "12345" gives 12. "$A" is read as hexadecimal, and a leading blank
// is accepted where a trailing one is an error: " 5" gives 5, "1 " gives 0 with the message.
INSTANTIATE_TEST_SUITE_P(Cases, DoorConfigRatio,
                         testing::Values(RatioCase{"3", 3, false}, RatioCase{"03", 3, false},
                                         RatioCase{"12345", 12, false}, RatioCase{" 5", 5, false},
                                         RatioCase{"-1", -1, false}, RatioCase{"$A", 10, false},
                                         RatioCase{"x3", 0, true}, RatioCase{"3x", 0, true},
                                         RatioCase{"", 0, true}, RatioCase{"1 ", 0, true}));

struct YesCase {
  std::string line;
  bool yes;
};

class DoorConfigYes : public testing::TestWithParam<YesCase> {};

TEST_P(DoorConfigYes, OnlyACapitalYAlone) {
  const YesCase& c = GetParam();
  const std::string expected = c.yes ? "Y]" : "N]";
  // Each yes/no line is changed alone in a run of its own, with the other two left at Y, so a
  // failure points at one setting.
  for (auto [line, label] : {std::pair{6, "[LogTransfers "}, std::pair{8, "[LogoffAllowed "},
                             std::pair{9, "[TitleCase "}}) {
    ScenarioResult result = ReadSettings(Settings(line, c.line));
    ASSERT_EQ(result.exitCode, 0) << result.local;
    EXPECT_TRUE(Shows(result, label + expected)) << "line " << line << ": \"" << c.line << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorConfigYes,
                         testing::Values(YesCase{"Y", true}, YesCase{"y", false},
                                         YesCase{"Yes", false}, YesCase{"Y ", false},
                                         YesCase{"N", false}));

TEST(DoorConfig, LongLinesKeepTheirFirstCharacters) {
  std::vector<std::string> lines = kSettings;
  lines[0] = "The Longest Named BBS Of All Time Anywhere";  // 42 characters
  lines[2] = "C:\\SPITBBS\\SYSTEM\\LOGS\\CALLERS";          // 30: kept at 20
  ScenarioResult result = ReadSettings(DosLines(lines));
  ASSERT_EQ(result.exitCode, 0) << result.local;
  // The name keeps 15 characters; the bracket straight after "Nam" is what proves the cut.
  EXPECT_TRUE(Shows(result, "[BbsName The Longest Nam]")) << result.local;
  EXPECT_TRUE(Shows(result, "[Line2 second line]")) << result.local;  // still the next line
  EXPECT_TRUE(Shows(result, "[BbsDir C:\\SPITBBS\\SYSTEM\\LO]")) << result.local;
}

TEST(DoorConfig, AShortFileLeavesTheMissingSettingsEmpty) {
  ScenarioResult result = ReadSettings(DosLines({"Demo BBS", "x", "C:\\BBS", "C:\\DOOR"}));
  ASSERT_EQ(result.exitCode, 0) << result.local;
  // A missing ratio line behaves like an empty one: the message first, then 0.
  EXPECT_EQ(result.local.rfind(" Tratio Error in Numeric Conversion\r\n0\r\n", 0), 0u)
      << result.local;
  for (const char* field : {"[UploadListDir ]", "[LogTransfers N]", "[LogoffAllowed N]",
                            "[TitleCase N]", "[DoorType ]"}) {
    EXPECT_TRUE(Shows(result, field)) << field << "\n" << result.local;
  }
}

TEST(DoorConfig, ACtrlZEndsTheFileAndLoneCrOrLfEndALine) {
  // The literal is split after \x1A because a hex escape takes in every hex digit that follows,
  // and the C of "C:" is one.
  ScenarioResult result = ReadSettings(
      "Demo BBS\rsecond\nC:\\BBS\r\nC:\\DOOR\x1A"
      "C:\\UPLOADS\r\n");
  ASSERT_EQ(result.exitCode, 0) << result.local;
  EXPECT_TRUE(Shows(result, "[Line2 second]")) << result.local;
  EXPECT_TRUE(Shows(result, "[BbsDir C:\\BBS]")) << result.local;
  // The last line before the Ctrl-Z counts although no CR or LF ends it.
  EXPECT_TRUE(Shows(result, "[DoorDir C:\\DOOR]")) << result.local;
  EXPECT_TRUE(Shows(result, "[UploadListDir ]")) << result.local;
}

}  // namespace
