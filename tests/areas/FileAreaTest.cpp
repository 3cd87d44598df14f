#include "areas/FileArea.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/dos/DosFiles.h"
#include "session/SessionState.h"
#include "support/Scenario.h"

namespace {

// One line of Corfiles.cfg with the path and the name padded to their columns.
std::string AreaLine(std::string_view path, std::string_view name, int security) {
  std::string line(path);
  line.resize(21, ' ');
  std::string padded(name);
  padded.resize(31, ' ');
  return line + padded + std::to_string(security) + "\r\n";
}

int16_t gSecurityLevel = 0;

// Every line of the table as ReadAreaLine takes it, one "[path|name|security]" each.
[[noreturn]] void ReadEveryLine() {
  PlatformStart();
  DosTextReader table;
  if (table.Open("Corfiles.cfg") != 0) PlatformExit(50);
  FileArea area;
  while (!table.Eof()) {
    ReadAreaLine(table, &area);
    ConsoleWrite("[" + std::string(area.AreaPath.View()) + "|" + std::string(area.AreaName.View()) +
                 "|" + std::string(DecimalText(area.AreaSecurity).View()) + "]");
  }
  PlatformExit(0);
}

// The start-up steps of the area table, then what they left.
[[noreturn]] void StartUpAreas() {
  PlatformStart();
  Session.SecurityLevel = gSecurityLevel;
  LoadDefaultArea();
  WriteAreaPathList();
  ConsoleWrite("[" + std::string(Session.CurrentArea.AreaPath.View()) + "|" +
               std::string(Session.CurrentArea.AreaName.View()) + "|" +
               std::string(DecimalText(Session.CurrentArea.AreaSecurity).View()) + "|" +
               std::string(DecimalText(Session.AreaCount).View()) + "]");
  PlatformExit(0);
}

ScenarioResult RunOn(const std::string& table, void (*entry)()) {
  Scenario scenario;
  scenario.files["DOOR/Corfiles.cfg"] = table;
  return RunScenario(scenario, entry);
}

struct ReadCase {
  const char* name;
  std::string table;
  std::string lines;  // what ReadEveryLine shows
};

TEST(FileAreaTest, ReadAreaLineFollowsTheOldColumnRules) {
  const std::string path21 = "C:\\FILES\\GAMES       ";  // padded to 21
  const std::string name31 = std::string("Games").append(26, ' ');
  const ReadCase cases[] = {
      {"padded columns, blanks kept", path21 + name31 + "10\r\n",
       "[" + path21 + "|" + name31 + "|10]"},
      {"blanks and a tab before the number, text after it skipped",
       path21 + name31 + "  \t-5 rest of line\r\n" + path21 + name31 + "7\r\n",
       "[" + path21 + "|" + name31 + "|-5][" + path21 + "|" + name31 + "|7]"},
      {"an unpadded path shifts the name and the number", "C:\\A" + name31 + "12\r\n",
       "[C:\\AGames" + std::string(12, ' ') + "|" + std::string(14, ' ') + "12|0]"},
      {"a missing number is looked for on the next line", "C:\\A\r\n 30\r\nC:\\B\r\n",
       "[C:\\A||30][C:\\B||0]"},
      {"LF and lone CR end lines too", path21 + name31 + "1\n" + path21 + name31 + "2\r",
       "[" + path21 + "|" + name31 + "|1][" + path21 + "|" + name31 + "|2]"},
      {"a missing number at the end of the data reads as 0", path21 + name31,
       "[" + path21 + "|" + name31 + "|0]"},
      {"Ctrl-Z ends the data", path21 + name31 + "4\r\n\x1A" + path21 + name31 + "5\r\n",
       "[" + path21 + "|" + name31 + "|4]"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioResult result = RunOn(c.table, ReadEveryLine);
    EXPECT_EQ(result.exitCode, 0) << result.local;
    EXPECT_EQ(result.local, c.lines);
  }
}

// What StartUpAreas shows for a default area read from padded columns.
std::string Shown(std::string_view path, std::string_view name, int security, int count) {
  std::string line = AreaLine(path, name, security);
  return "[" + line.substr(0, 21) + "|" + line.substr(21, 31) + "|" + std::to_string(security) +
         "|" + std::to_string(count) + "]";
}

struct StartCase {
  const char* name;
  std::string table;
  int16_t securityLevel;
  std::string shown;     // [CurrentArea path|name|security|AreaCount]
  std::string pathList;  // Corfile.dat
};

TEST(FileAreaTest, StartUpStepsSetTheAreaTheCountAndCorfileDat) {
  const std::string tenTwentyThirty = AreaLine("C:\\FILES\\A", "Games", 10) +
                                      AreaLine("C:\\FILES\\B", "Utilities", 20) +
                                      AreaLine("C:\\FILES\\C", "Sysop", 30);
  const StartCase cases[] = {
      {"level 20 of 10/20/30", tenTwentyThirty, 20, Shown("C:\\FILES\\A", "Games", 10, 2),
       "C:\\FILES\\A\\\r\nC:\\FILES\\B\\\r\n"},
      {"level 30 of 10/20/30", tenTwentyThirty, 30, Shown("C:\\FILES\\A", "Games", 10, 2),
       "C:\\FILES\\A\\\r\nC:\\FILES\\B\\\r\nC:\\FILES\\C \r\n"},
      {"level 5 may use no area", tenTwentyThirty, 5, Shown("C:\\FILES\\A", "Games", 10, 2), ""},
      {"an empty last line is the one never offered",
       AreaLine("C:\\FILES\\A", "Games", 10) + AreaLine("C:\\FILES\\B", "Utilities", 20) + "\r\n",
       20, Shown("C:\\FILES\\A", "Games", 10, 2), "C:\\FILES\\A\\\r\nC:\\FILES\\B\\\r\n \r\n"},
      {"a one-line file", AreaLine("C:\\FILES\\A", "Games", 10), 10,
       Shown("C:\\FILES\\A", "Games", 10, 0), "C:\\FILES\\A \r\n"},
      {"the first line is the default whatever its security",
       AreaLine("C:\\SYSOP", "Sysop", 90) + AreaLine("C:\\PUB", "Public", 0), 10,
       Shown("C:\\SYSOP", "Sysop", 90, 1), "C:\\PUB \r\n"},
      {"negative securities compare as signed numbers",
       AreaLine("C:\\LOW", "Low", -20) + AreaLine("C:\\MID", "Mid", -5) +
           AreaLine("C:\\ZERO", "Zero", 0),
       -5, Shown("C:\\LOW", "Low", -20, 2), "C:\\LOW\\\r\nC:\\MID\\\r\n"},
      {"an empty table", "", 20, "[||0|0]", ""},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    gSecurityLevel = c.securityLevel;
    ScenarioResult result = RunOn(c.table, StartUpAreas);
    EXPECT_EQ(result.exitCode, 0) << result.local;
    EXPECT_EQ(result.local, c.shown);
    EXPECT_EQ(result.File("DOOR/Corfile.dat"), c.pathList);
  }
}

TEST(FileAreaTest, ASecurityThatIsNotANumberEndsTheDoorWithError106) {
  const std::string cases[] = {
      AreaLine("C:\\FILES\\A", "Games", 10) + "C:\\FILES\\B          Utilities" +
          std::string(22, ' ') + "twenty\r\n",
      // A level the 16-bit field cannot hold would wrap into another level.
      AreaLine("C:\\FILES\\A", "Games", 40000),
  };
  for (const std::string& table : cases) {
    SCOPED_TRACE(table);
    gSecurityLevel = 20;
    Scenario scenario;
    scenario.files["DOOR/Corfiles.cfg"] = table;
    scenario.files["DOOR/Corfile.dat"] = "from the last run\r\n";
    ScenarioResult result = RunScenario(scenario, StartUpAreas);
    EXPECT_TRUE(EndedWith(result, 106, "Runtime error 106 at ReadAreaLine (Corfiles.cfg)."));
    EXPECT_EQ(result.File("DOOR/Corfile.dat"), "from the last run\r\n");
  }
}

TEST(FileAreaTest, AMissingTableEndsTheDoorWithError2) {
  ScenarioResult result = RunInEmptyDoor(StartUpAreas);
  EXPECT_TRUE(EndedWith(result, 2, "Runtime error 2 at LoadDefaultArea (Corfiles.cfg)."));
}

}  // namespace
