/*
 * Checks the DOS file layer on real temporary directories: how drive paths find host files, and
 * how text is read, replaced, appended and searched for. The fixture maps two drives, starts each
 * test in C:\DOOR and clears the simulated write faults before and after, since those and the
 * working directory outlive a test. Files are set up and inspected directly on the host, so the
 * layer is not checked by means of itself. Results are DOS error codes, and after a failed write
 * the file must be as it was before.
 */
#include "platform/DosFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/MachineConfig.h"
#include "platform/sim/Sim.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Spill(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the test goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Two drives on fresh temp directories; the test starts in C:\DOOR.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose into the pattern, so this must be an array that can be
    // changed.
    char pattern[] = "/tmp/dosfiles-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "c" / "DOOR");
    fs::create_directories(root_ / "d" / "LOGS");
    old_ = fs::current_path();
    // The directory is changed before DosFilesInit because nothing in the config names the one to
    // start in.
    fs::current_path(root_ / "c" / "DOOR");
    MachineConfig config;
    config.drives = {{'C', (root_ / "c").string()}, {'D', (root_ / "d").string()}};
    std::string error;
    ASSERT_TRUE(DosFilesInit(config, &error)) << error;
    SimSetWriteFaults({});
  }
  void TearDown() override {
    SimSetWriteFaults({});
    // Leaves the temporary tree before it is deleted, as the working directory lies inside it.
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  // Joins the lines with a "|" after each, so an empty line shows as "||" and an empty file as "".
  // The max must fit the 256-byte buffer.
  std::string ReadAll(std::string_view dosPath, std::size_t max = 255) {
    DosTextReader reader;
    EXPECT_EQ(reader.Open(dosPath), kDosOk);
    std::string lines;
    char line[256];
    std::size_t n;
    while (!reader.Eof()) {
      EXPECT_EQ(reader.ReadLine(line, max, &n), kDosOk);
      lines += std::string(line, n) + "|";
    }
    return lines;
  }
  fs::path root_, old_;
};

TEST_F(DosFilesTest, PathsResolveThroughDrivesAndPerDriveDirectories) {
  Spill(root_ / "c" / "DOOR" / "CORVANE.CFG", "door\r\n");
  Spill(root_ / "d" / "LOGS" / "Callers.log", "log\r\n");
  Spill(root_ / "c" / "FILES" / "A" / "SFFILES.BBS", "files\r\n");

  EXPECT_EQ(ReadAll("Corvane.cfg"), "door|");          // upper case on disk
  EXPECT_EQ(ReadAll("..\\door\\corvane.CFG"), "door|");
  EXPECT_EQ(ReadAll("C:/FILES/A   \\Sffiles.bbs"), "files|");  // padded name part
  // A path with a drive changes the current drive as well as the directory.
  EXPECT_EQ(DosChangeDir("D:\\logs"), kDosOk);
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(ReadAll("callers.log"), "log|");
  // C keeps its own directory while D is current.
  EXPECT_EQ(ReadAll("C:Corvane.cfg"), "door|");
  EXPECT_EQ(DosChangeDrive('C'), kDosOk);
  EXPECT_EQ(ReadAll("CORVANE.CFG"), "door|");

  DosTextReader reader;
  // The three codes tell apart a missing file in an existing directory, a missing directory and a
  // drive that is not mapped.
  EXPECT_EQ(reader.Open("NOFILE.TXT"), kDosFileNotFound);
  EXPECT_EQ(reader.Open("C:\\NODIR\\FILE.TXT"), kDosPathNotFound);
  EXPECT_EQ(reader.Open("Q:\\FILE.TXT"), kDosInvalidDrive);
  EXPECT_EQ(DosChangeDir("C:\\NODIR"), kDosPathNotFound);
  EXPECT_EQ(DosChangeDir("Q:\\"), kDosInvalidDrive);
  EXPECT_EQ(DosChangeDrive('Q'), kDosInvalidDrive);
}

TEST_F(DosFilesTest, TextLinesFollowTheDosRules) {
  // Return, line feed or the pair ends a line, and a last line without an end counts too. Byte
  // 0x1A ends the file, so "garbage" is not read. With a max of 3, "abcdefgh" gives "abc" and its
  // rest is skipped, so the next read starts at "next".
  struct Case {
    const char* bytes;
    std::size_t max;
    const char* lines;
  } cases[] = {
      {"one\r\ntwo\r\n", 255, "one|two|"},
      {"one\rtwo\rthree", 255, "one|two|three|"},
      {"one\ntwo\n", 255, "one|two|"},
      {"one\r\n\r\nthree", 255, "one||three|"},
      {"one\r\ntwo\x1Agarbage\r\n", 255, "one|two|"},
      {"abcdefgh\r\nnext\r\n", 3, "abc|nex|"},
      {"", 255, ""},
  };
  for (const Case& c : cases) {
    Spill(root_ / "c" / "DOOR" / "T.TXT", c.bytes);
    EXPECT_EQ(ReadAll("T.TXT", c.max), c.lines) << c.bytes;
  }
}

TEST_F(DosFilesTest, NumbersAreReadAcrossBlanksAndLineEnds) {
  Spill(root_ / "c" / "DOOR" / "N.TXT", "  12\r\n\r\n\t-7 +3\r\nx9");
  DosTextReader reader;
  ASSERT_EQ(reader.Open("N.TXT"), kDosOk);
  int32_t value = -1;
  EXPECT_EQ(reader.ReadInteger(&value), kDosOk);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(reader.ReadInteger(&value), kDosOk);
  EXPECT_EQ(value, -7);
  EXPECT_EQ(reader.ReadInteger(&value), kDosOk);
  EXPECT_EQ(value, 3);
  // The bad "x9" is used up by the failed read, otherwise the next one would not find the end of
  // the data.
  EXPECT_EQ(reader.ReadInteger(&value), kDosInvalidNumericFormat);
  EXPECT_EQ(reader.ReadInteger(&value), kDosOk);  // the end of the data reads as 0
  EXPECT_EQ(value, 0);
}

TEST_F(DosFilesTest, ReplacingAFileIsAtomic) {
  fs::path file = root_ / "c" / "DOOR" / "SFDOORS.DAT";
  Spill(file, "old contents\r\n");
  chmod(file.c_str(), 0640);
  {
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("sfdoors.dat"), kDosOk);  // replaces the upper-case file
    ASSERT_EQ(writer.WriteLine("new"), kDosOk);
    ASSERT_EQ(writer.Close(), kDosOk);
  }
  EXPECT_EQ(Slurp(file), "new\r\n");
  // The new file takes over the 0640 set on the old one.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A write that fails half-way leaves the old file and no temporary file.
  SimSetWriteFaults({{"SFDOORS.DAT", 1, kDosWriteFault, true}});
  {
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("SFDOORS.DAT"), kDosOk);
    // The result is not looked at here, because Close has to report the failure in any case.
    writer.Write(std::string(10000, 'x'));
    EXPECT_EQ(writer.Close(), kDosWriteFault);
  }
  EXPECT_EQ(Slurp(file), "new\r\n");
  // An abandoned writer leaves the old file too.
  SimSetWriteFaults({});
  {
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("SFDOORS.DAT"), kDosOk);
    // There is no Close, so the writer is destroyed with its line still uncommitted.
    writer.WriteLine("half");
  }
  EXPECT_EQ(Slurp(file), "new\r\n");
  int entries = 0;
  for (auto& entry : fs::directory_iterator(file.parent_path())) entries += entry.is_regular_file();
  // One file means that no temporary file is left, and that creating "sfdoors.dat" made no second
  // file beside the upper-case one.
  EXPECT_EQ(entries, 1);
  DosTextWriter writer;
  EXPECT_EQ(writer.Create("C:\\NODIR\\X.DAT"), kDosPathNotFound);
}

TEST_F(DosFilesTest, AppendWritesWholeLinesToAnExistingFile) {
  fs::path log = root_ / "d" / "LOGS" / "CALLERS.LOG";
  // Appending does not create a missing file.
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "line\r\n"), kDosFileNotFound);
  Spill(log, "bbs line\r\n\x1A");
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "door line\r\n"), kDosOk);
  // The 0x1A at the end is overwritten, since text after it would lie beyond the end of the file
  // for a DOS reader.
  EXPECT_EQ(Slurp(log), "bbs line\r\ndoor line\r\n");

  // A full disk half-way through a block takes the whole block back.
  SimSetWriteFaults({{"CALLERS.LOG", 1, kDosWriteFault, true}});
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "one\r\ntwo\r\n"), kDosWriteFault);
  EXPECT_EQ(Slurp(log), "bbs line\r\ndoor line\r\n");
}

TEST_F(DosFilesTest, FindFirstGivesNameSizeAndPackedDate) {
  Spill(root_ / "c" / "UP" / "GAME.ZIP", std::string(1234, 'z'));
  struct tm when = {};
  when.tm_year = 2005 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 14;
  when.tm_hour = 10;
  when.tm_min = 30;
  when.tm_sec = 20;
  // -1 lets mktime find out whether daylight saving applies, so the local hour stays 10.
  when.tm_isdst = -1;
  time_t stamp = mktime(&when);
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  // The time is set after the file is written, as writing would change it again.
  utimensat(AT_FDCWD, (root_ / "c" / "UP" / "GAME.ZIP").c_str(), times, 0);

  DosFindResult found;
  ASSERT_EQ(DosFindFirst("C:\\UP\\game.zip", &found), kDosOk);
  EXPECT_STREQ(found.name, "GAME.ZIP");
  EXPECT_EQ(found.size, 1234u);
  // The high word is the date: years since 1980 times 512, month times 32, and day. Month 6 in
  // struct tm counts from 0 and is 7 here.
  EXPECT_EQ(found.packedTime >> 16, (2005u - 1980) * 512 + 7 * 32 + 14);
  // The low word is the time, with seconds stored in steps of two, so 20 becomes 10.
  EXPECT_EQ(found.packedTime & 0xFFFF, 10u * 2048 + 30 * 32 + 10);
  ASSERT_EQ(DosFindFirst("C:\\UP\\G*.Z?P", &found), kDosOk);
  EXPECT_STREQ(found.name, "GAME.ZIP");
  // A search without a match gives its own code, not the one Open returns for a missing file.
  EXPECT_EQ(DosFindFirst("C:\\UP\\NONE.ZIP", &found), kDosNoMoreFiles);
  EXPECT_EQ(DosFindFirst("C:\\NODIR\\GAME.ZIP", &found), kDosPathNotFound);
}

}  // namespace
