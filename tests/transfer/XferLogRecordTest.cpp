#include "transfer/XferLogRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

XferLogRecord RecordWith(std::size_t offset, std::string_view bytes) {
  XferLogRecord record;
  std::memset(record.raw, 'x', sizeof record.raw);
  std::memcpy(record.raw + offset, bytes.data(), bytes.size());
  return record;
}

struct PathCase {
  std::string field;  // the 79 bytes from offset 9
  std::string path;
};

TEST(XferLogRecordTest, PathEndsAtTheFirstNulAndDropsTrailingBlanks) {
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
  EXPECT_EQ(std::string(record.Description().View()), description);
  // The bytes around the path (the status at 88 here) are not part of it.
  EXPECT_EQ(std::string(record.Path().View()), std::string(79, 'x'));
}

}  // namespace
