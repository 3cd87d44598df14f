/*
 * Checks how a 236-byte log record is taken apart and how a log is split into records. The field
 * tests put bytes straight into record.raw and call the accessors: direction at offset 8, path at
 * 9 to 87, status at 88, description in the 80 bytes from 89. The reading test runs
 * ReadEveryRecord as the scenario's program and compares what it prints.
 */
#include "transfer/XferLogRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/dos/DosFiles.h"
#include "support/Scenario.h"

namespace {

XferLogRecord RecordWith(std::size_t offset, std::string_view bytes) {
  XferLogRecord record;
  // The filler is neither NUL nor blank, so an accessor that reads past its field shows a stray x.
  std::memset(record.raw, 'x', sizeof record.raw);
  std::memcpy(record.raw + offset, bytes.data(), bytes.size());
  return record;
}

struct PathCase {
  std::string field;  // the 79 bytes from offset 9
  std::string path;
};

TEST(XferLogRecordTest, PathEndsAtTheFirstNulAndDropsTrailingBlanks) {
  // The cut at the NUL comes before the trimming: the second case is cut to 14 characters, then
  // trimmed to 11. A path that fills all 79 bytes needs no NUL.
  const PathCase cases[] = {
      {std::string("C:\\UP\\A.ZIP") + std::string(68, '\0'), "C:\\UP\\A.ZIP"},
      {std::string("C:\\UP\\A.ZIP   ") + '\0' + "JUNK" + std::string(60, 'y'), "C:\\UP\\A.ZIP"},
      {"C:\\UP\\A.ZIP" + std::string(68, ' '), "C:\\UP\\A.ZIP"},
      {std::string(79, 'P'), std::string(79, 'P')},
      {std::string(79, '\0'), ""},
      {"C:\\MY FILES\\B.ZIP" + std::string(62, '\0'), "C:\\MY FILES\\B.ZIP"},
  };
  for (const PathCase& c : cases) {
    ASSERT_EQ(c.field.size(), 79u);
    XferLogRecord record = RecordWith(9, c.field);
    EXPECT_EQ(std::string(record.Path().View()), c.path) << c.field;
  }
}

TEST(XferLogRecordTest, FieldsSitAtTheirOffsets) {
  XferLogRecord record = RecordWith(8, "R");
  std::memcpy(record.raw + 88, "A", 1);
  const std::string description = "A fine game" + std::string(69, ' ');
  std::memcpy(record.raw + 89, description.data(), 80);
  EXPECT_EQ(record.Direction(), 'R');
  EXPECT_EQ(record.Status(), 'A');
  // Unlike the path, the description keeps its trailing blanks.
  EXPECT_EQ(std::string(record.Description().View()), description);
  // The bytes around the path (the status at 88 here) are not part of it.
  EXPECT_EQ(std::string(record.Path().View()), std::string(79, 'x'));
}

// Every whole record of Corbim.log as "[direction status path]".
[[noreturn]] void ReadEveryRecord() {
  PlatformStart();
  DosFileReader log;
  // A separate exit code keeps a log that failed to open from passing as an empty one.
  if (log.Open("Corbim.log") != 0) PlatformExit(50);
  XferLogRecord record;
  while (ReadXferLogRecord(log, &record)) {
    ConsoleWrite(std::string("[") + record.Direction() + record.Status() +
                 std::string(record.Path().View()) + "]");
  }
  PlatformExit(0);
}

std::string LogRecord(char direction, char status, std::string_view path) {
  std::string record(kXferLogRecordSize, '\0');
  record[8] = direction;
  // Replaces as many bytes as it inserts, so the record keeps its size; a path over 79 bytes would
  // run into the status byte.
  record.replace(9, path.size(), path);
  record[88] = status;
  return record;
}

TEST(XferLogRecordTest, ALogIsReadAsWholeRecordsOnly) {
  const std::string two =
      LogRecord('R', ' ', "C:\\UP\\A.ZIP") + LogRecord('S', 'A', "C:\\F\\B.ZIP");
  // The 235-byte tail is one byte short of a record, so it is dropped and the run still ends with
  // exit code 0.
  const struct {
    std::string log, records;
  } cases[] = {
      {"", ""},
      {two, "[R C:\\UP\\A.ZIP][SAC:\\F\\B.ZIP]"},
      {two + std::string(235, 'x'), "[R C:\\UP\\A.ZIP][SAC:\\F\\B.ZIP]"},
      {std::string(100, 'x'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log.size());
    Scenario scenario;
    scenario.files["DOOR/Corbim.log"] = c.log;
    ScenarioResult result = RunScenario(scenario, ReadEveryRecord);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.local, c.records);
  }
}

}  // namespace
