#include "platform/dos/HostDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class HostDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempPattern pattern("hostdir");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern.path;
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Far more names than one read of the directory holds: every one comes back
// once, with "." and "..".
TEST_F(HostDirTest, ListsEveryNameOfALargeDirectoryOnce) {
  std::multiset<std::string> made = {".", ".."};
  for (int i = 0; i < 300; ++i) {
    std::string name = "An entry with a long name, number " + std::to_string(i) + ".TXT";
    std::ofstream(root_ / name) << "x";
    made.insert(name);
  }
  fs::create_directory(root_ / "SUBDIR");
  made.insert("SUBDIR");

  HostDirReader reader(root_.c_str());
  ASSERT_TRUE(reader.IsOpen());
  std::multiset<std::string> seen;
  while (const char* name = reader.Next()) seen.insert(name);
  EXPECT_EQ(seen, made);
  EXPECT_EQ(reader.Next(), nullptr);  // the end stays the end
}

TEST_F(HostDirTest, AMissingDirectoryOrAFileListsNothing) {
  std::ofstream(root_ / "FILE.TXT") << "x";
  for (fs::path path : {root_ / "NODIR", root_ / "FILE.TXT"}) {
    HostDirReader reader(path.c_str());
    EXPECT_FALSE(reader.IsOpen()) << path;
    EXPECT_EQ(reader.Next(), nullptr) << path;
  }
}

}  // namespace
