#include "platform/dos/DosFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "platform/dos/DosDrivesRig.h"

namespace {

using DosFilesTest = DosDrivesRig;

int FilesIn(const fs::path& dir) {
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    entries += entry.is_regular_file() || entry.is_symlink();
  return entries;
}

std::string Written(std::string_view dosPath, std::string_view bytes) {
  DosTextWriter writer;
  if (int error = writer.Create(dosPath)) return "create " + std::to_string(error);
  if (int error = writer.Write(bytes)) return "write " + std::to_string(error);
  if (int error = writer.Close()) return "close " + std::to_string(error);
  return "ok";
}

TEST_F(DosFilesTest, ReplacingAFileKeepsItsNameOnDiskAndItsPermissions) {
  fs::path file = C("DOOR/SFDOORS.DAT");
  Spill(file, "old contents\r\n");
  chmod(file.c_str(), 0640);
  {
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("sfdoors.dat"), kDosOk);  // replaces the upper-case file
    ASSERT_EQ(writer.WriteLine("new"), kDosOk);
    ASSERT_EQ(writer.Write(std::string(10000, 'x')), kDosOk);  // beyond one buffer
    ASSERT_EQ(writer.WriteLine(""), kDosOk);
    EXPECT_EQ(FileBytes(file), "old contents\r\n");  // nothing shows before the close
    ASSERT_EQ(writer.Close(), kDosOk);
    EXPECT_EQ(writer.Write("late"), kDosFileNotOpen);
    EXPECT_EQ(writer.Close(), kDosFileNotOpen);
  }
  EXPECT_EQ(FileBytes(file), "new\r\n" + std::string(10000, 'x') + "\r\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(C("DOOR")), 1);
}

TEST_F(DosFilesTest, ReplacingAFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  fs::path file = C("DOOR/SFDOORS.DAT");
  Spill(file, "old\r\n");
  ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
  EXPECT_EQ(Written("SFDOORS.DAT", "new\r\n"), "ok");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

TEST_F(DosFilesTest, AFailedOrAbandonedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  fs::path file = C("DOOR/SFDOORS.DAT");
  Spill(file, "old\r\n");
  struct Case {
    SimWriteFault fault;
    int error;
  } cases[] = {
      {{"SFDOORS.DAT", 1, kDosWriteFault, true}, kDosWriteFault},  // a full disk half-way
      {{"sfdoors.dat", 2, kDosWriteFault, false},
       kDosWriteFault},  // an I/O error at the second block
      {{"", 1, kDosAccessDenied, false}, kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SimSetWriteFaults({c.fault});
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("SFDOORS.DAT"), kDosOk);
    int written = writer.Write(std::string(20000, 'x'));
    int closed = writer.Close();
    EXPECT_EQ(written == kDosOk ? closed : written, c.error) << c.fault.nthWrite;
    EXPECT_NE(closed, kDosOk);
    EXPECT_EQ(FileBytes(file), "old\r\n");
    EXPECT_EQ(FilesIn(C("DOOR")), 1);
  }
  SimSetWriteFaults({});
  {
    DosTextWriter writer;  // abandoned: never closed
    ASSERT_EQ(writer.Create("SFDOORS.DAT"), kDosOk);
    ASSERT_EQ(writer.WriteLine("half"), kDosOk);
  }
  EXPECT_EQ(FileBytes(file), "old\r\n");
  EXPECT_EQ(FilesIn(C("DOOR")), 1);
}

TEST_F(DosFilesTest, CreatingRefusesWhatCannotBeReplaced) {
  Spill(C("DOOR/LOCKED.DAT"), "keep\r\n");
  chmod(C("DOOR/LOCKED.DAT").c_str(), 0444);
  fs::create_directories(C("DOOR/SUB"));
  EXPECT_EQ(Written("LOCKED.DAT", "new"), "create 5");
  EXPECT_EQ(FileBytes(C("DOOR/LOCKED.DAT")), "keep\r\n");
  EXPECT_EQ(Written("sub", "new"), "create 5");
  EXPECT_EQ(Written("C:\\NODIR\\X.DAT", "new"), "create 3");
  EXPECT_EQ(Written("Q:\\X.DAT", "new"), "create 15");
  EXPECT_EQ(FilesIn(C("DOOR")), 1);
}

ino_t InodeOf(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A file that would be replaced by the very bytes it holds stays as it is
// (the same file on disk); one byte more, less or different anywhere, also
// after several identical blocks, replaces it with exactly the new bytes.
TEST_F(DosFilesTest, AReplacementIsWrittenOnlyWhenItDiffersFromTheOldFile) {
  const std::string big(20000, 'x');
  struct Case {
    const char* what;
    std::string old, written;
    bool replaced;
  } cases[] = {
      {"the same line", "C:\\FILES\\UTILS\\\r\n", "C:\\FILES\\UTILS\\\r\n", false},
      {"the same five blocks", big, big, false},
      {"both empty", "", "", false},
      {"one byte less", "abc\r\n", "abc\r", true},
      {"one byte more", "abc\r\n", "abc\r\nd", true},
      {"the same length, one byte changed", "abc\r\n", "abd\r\n", true},
      {"the last byte after identical blocks", big, big.substr(0, big.size() - 1) + "y", true},
      {"a longer file cut after identical blocks", big + "tail", big, true},
      {"an empty file written", "", "new", true},
  };
  const fs::path file = C("DOOR/CORFILE.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spill(file, c.old);
    const ino_t before = InodeOf(file);
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("Corfile.dat"), kDosOk);
    for (std::size_t at = 0; at < c.written.size(); at += 3000) {
      ASSERT_EQ(writer.Write(std::string_view(c.written).substr(at, 3000)), kDosOk);
    }
    ASSERT_EQ(writer.Close(), kDosOk);
    EXPECT_EQ(FileBytes(file), c.written);
    EXPECT_EQ(InodeOf(file) != before, c.replaced);
    EXPECT_EQ(FilesIn(C("DOOR")), 1);
  }
}

// The comparison is with the file the name stands for at the close: one
// removed or put in its place while the writer ran is written as usual.
TEST_F(DosFilesTest, AnOldFileThatWentAwayOrWasReplacedMeanwhileIsWrittenAnyway) {
  const fs::path file = C("DOOR/CORFILE.DAT");
  for (bool putBack : {false, true}) {
    SCOPED_TRACE(putBack ? "replaced by another file" : "removed");
    Spill(file, "same\r\n");
    DosTextWriter writer;
    ASSERT_EQ(writer.Create("CORFILE.DAT"), kDosOk);
    ASSERT_EQ(writer.WriteLine("same"), kDosOk);
    fs::remove(file);
    if (putBack) Spill(file, "other\r\n");
    ASSERT_EQ(writer.Close(), kDosOk);
    EXPECT_EQ(FileBytes(file), "same\r\n");
    EXPECT_EQ(FilesIn(C("DOOR")), 1);
  }
}

TEST_F(DosFilesTest, ALinkedFileIsReplacedWhereItLies) {
  Spill(C("LISTS/AREA1.TXT"), "old\r\n");
  fs::create_symlink("../LISTS/AREA1.TXT", C("DOOR/SFFILES.BBS"));
  EXPECT_EQ(Written("Sffiles.bbs", "new\r\n"), "ok");
  EXPECT_TRUE(fs::is_symlink(C("DOOR/SFFILES.BBS")));
  EXPECT_EQ(FileBytes(C("LISTS/AREA1.TXT")), "new\r\n");
}

TEST_F(DosFilesTest, AppendWritesOverTheEndOfFileMarksAtTheVeryEndOnly) {
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "new\r\n"},
      {"bbs line\r\n", "bbs line\r\nnew\r\n"},
      {"bbs line\r\n\x1A", "bbs line\r\nnew\r\n"},
      {"bbs line\r\n\x1A\x1A\x1A", "bbs line\r\nnew\r\n"},
      {"\x1A", "new\r\n"},
      // A mark with anything behind it is the BBS's data.
      {"BBS line one\r\nstray \x1A byte\r\nBBS line written after it\r\n",
       "BBS line one\r\nstray \x1A byte\r\nBBS line written after it\r\nnew\r\n"},
      {"a\x1A" + std::string(127, 'b'), "a\x1A" + std::string(127, 'b') + "new\r\n"},
      {"line\r\n\x1A\r\n", "line\r\n\x1A\r\nnew\r\n"},
      // Marks beyond one read of the file's end are all written over.
      {"keep\r\n" + std::string(300, '\x1A'), "keep\r\nnew\r\n"},
      {std::string(200, '\x1A'), "new\r\n"},
  };
  for (const Case& c : cases) {
    Spill(D("LOGS/CALLERS.LOG"), c.before);
    EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "new\r\n"), kDosOk);
    EXPECT_EQ(FileBytes(D("LOGS/CALLERS.LOG")), c.after) << c.before;
  }
}

TEST_F(DosFilesTest, AppendCreatesAMissingFileAndTakesBackAWriteThatFailed) {
  EXPECT_EQ(DosAppend("D:\\LOGS\\New.log", "line\r\n"), kDosOk);
  EXPECT_EQ(FileBytes(D("LOGS/New.log")), "line\r\n");
  EXPECT_EQ(DosAppend("D:\\LOGS\\NEW.LOG", "two\r\n"), kDosOk);  // found again in another case
  EXPECT_EQ(FileBytes(D("LOGS/New.log")), "line\r\ntwo\r\n");
  EXPECT_EQ(DosAppend("D:\\NODIR\\NEW.LOG", "line\r\n"), kDosPathNotFound);
  EXPECT_FALSE(fs::exists(D("NODIR")));
  EXPECT_EQ(DosAppend("D:\\LOGS", "line\r\n"), kDosAccessDenied);
  Spill(D("LOGS/LOCKED.LOG"), "keep\r\n");
  chmod(D("LOGS/LOCKED.LOG").c_str(), 0444);
  EXPECT_EQ(DosAppend("D:\\LOGS\\LOCKED.LOG", "line\r\n"), kDosAccessDenied);
  EXPECT_EQ(FileBytes(D("LOGS/LOCKED.LOG")), "keep\r\n");

  fs::path log = D("LOGS/CALLERS.LOG");
  Spill(log, "bbs line\r\n\x1A");
  for (bool diskFull : {true, false}) {
    SimSetWriteFaults({{"callers.log", 1, kDosWriteFault, diskFull}});
    EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "one\r\ntwo\r\n"), kDosWriteFault);
    EXPECT_EQ(FileBytes(log), "bbs line\r\n");  // the mark is gone, no part of the block stays
  }
  SimSetWriteFaults({});
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "one\r\n"), kDosOk);
  EXPECT_EQ(FileBytes(log), "bbs line\r\none\r\n");
}

// A remembered directory takes no second look, but one gone since is still
// path-not-found: at the append into it, and at the next walk once forgotten.
TEST_F(DosFilesTest, ARememberedDirectoryThatWentAwayIsPathNotFoundAtTheAppend) {
  fs::create_directories(D("GONE"));
  DosRememberDirectories(true);
  ASSERT_EQ(DosChangeDir("D:\\GONE"), kDosOk);
  ASSERT_EQ(DosAppend("D:\\GONE\\A.LOG", "one\r\n"), kDosOk);
  fs::remove_all(D("GONE"));
  EXPECT_EQ(DosChangeDir("D:\\GONE"), kDosOk) << "remembered";
  EXPECT_EQ(DosAppend("D:\\GONE\\A.LOG", "two\r\n"), kDosPathNotFound);
  EXPECT_FALSE(fs::exists(D("GONE")));
  DosRememberDirectories(false);
  EXPECT_EQ(DosChangeDir("D:\\GONE"), kDosPathNotFound);
}

TEST_F(DosFilesTest, DoorsAppendingToOneFileAtOnceNeverTearEachOthersLines) {
  // The file does not exist yet: the doors' first lines create it together.
  constexpr int kDoors = 4, kLines = 300;
  std::vector<pid_t> doors;
  for (int door = 0; door < kDoors; ++door) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Long lines, so that a torn write would show.
      std::string line = std::string(3000, static_cast<char>('A' + door)) + "\r\n";
      for (int i = 0; i < kLines; ++i) {
        if (DosAppend("CALLERS.LOG", line) != kDosOk) _exit(1);
      }
      _exit(0);
    }
    doors.push_back(pid);
  }
  for (pid_t pid : doors) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all = FileBytes(C("DOOR/CALLERS.LOG"));
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kDoors * kLines * 3002));
  int perDoor[kDoors] = {};
  for (std::size_t at = 0; at < all.size(); at += 3002) {
    char door = all[at];
    ASSERT_GE(door, 'A');
    ASSERT_LT(door, 'A' + kDoors);
    ASSERT_EQ(all.compare(at, 3002, std::string(3000, door) + "\r\n"), 0) << "torn at " << at;
    ++perDoor[door - 'A'];
  }
  for (int count : perDoor) EXPECT_EQ(count, kLines);
}

TEST_F(DosFilesTest, RecordsAreReadWholeAndTheLastOneShort) {
  Spill(C("DOOR/CORBIM.LOG"), std::string(236, 'a') + std::string(100, 'b'));
  DosFileReader reader;
  ASSERT_EQ(reader.Open("Corbim.log"), kDosOk);
  uint32_t size = 0;
  EXPECT_EQ(reader.Size(&size), kDosOk);
  EXPECT_EQ(size, 336u);
  char record[236];
  std::size_t got = 0;
  EXPECT_EQ(reader.Read(record, sizeof record, &got), kDosOk);
  EXPECT_EQ(std::string(record, got), std::string(236, 'a'));
  EXPECT_EQ(reader.Read(record, sizeof record, &got), kDosOk);
  EXPECT_EQ(std::string(record, got), std::string(100, 'b'));
  EXPECT_EQ(reader.Read(record, sizeof record, &got), kDosOk);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader.Close(), kDosOk);
  EXPECT_EQ(reader.Read(record, sizeof record, &got), kDosFileNotOpen);
  EXPECT_EQ(reader.Size(&size), kDosFileNotOpen);
  EXPECT_EQ(reader.Open("NONE.LOG"), kDosFileNotFound);
  EXPECT_EQ(reader.Open("\\"), kDosPathNotFound);
  EXPECT_EQ(reader.Open(".."), kDosAccessDenied);
}

TEST_F(DosFilesTest, FindFirstGivesTheNameAsOnDiskItsSizeAndItsPackedLocalDate) {
  fs::path file = C("UP/GAME.ZIP");
  Spill(file, std::string(1234, 'z'));
  struct tm when = {};
  when.tm_year = 2005 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 14;
  when.tm_hour = 10;
  when.tm_min = 30;
  when.tm_sec = 21;
  when.tm_isdst = -1;
  time_t stamp = mktime(&when);
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  DosFindResult found;
  ASSERT_EQ(DosFindFirst("C:\\UP\\game.zip  ", &found), kDosOk);
  EXPECT_STREQ(found.name, "GAME.ZIP");
  EXPECT_EQ(found.size, 1234u);
  EXPECT_EQ(found.packedTime >> 16, (2005u - 1980) << 9 | 7 << 5 | 14);
  EXPECT_EQ(found.packedTime & 0xFFFF, 10u << 11 | 30 << 5 | 10);  // two-second steps
  EXPECT_EQ(found.attributes, 0x20);
  chmod(file.c_str(), 0444);
  ASSERT_EQ(DosFindFirst("..\\up\\GAME.ZIP", &found), kDosOk);
  EXPECT_EQ(found.attributes, 0x21);
  fs::create_directories(C("UP/OLD"));
  ASSERT_EQ(DosFindFirst("C:\\UP\\old", &found), kDosOk);  // directories count
  EXPECT_STREQ(found.name, "OLD");
  EXPECT_EQ(found.attributes, 0x10);
  EXPECT_EQ(DosFindFirst("C:\\UP\\NONE.ZIP", &found), kDosNoMoreFiles);
  EXPECT_EQ(DosFindFirst("C:\\NODIR\\GAME.ZIP", &found), kDosPathNotFound);
  EXPECT_EQ(DosFindFirst("Q:\\GAME.ZIP", &found), kDosInvalidDrive);
}

TEST_F(DosFilesTest, FindFilesGivesTheFirstFilesInNameOrderAndNoDirectories) {
  for (const char* name : {"C.ZIP", "a.zip", "B.ZIP", "LONGER-THAN-12.ZIP", ".HIDDEN.ZIP"}) {
    Spill(C(std::string("UP/") + name), name);
  }
  fs::create_directories(C("UP/D.ZIP"));
  std::vector<DosFindResult> found;
  ASSERT_EQ(DosFindFiles("C:\\UP\\*.zip", 10, &found), kDosOk);
  std::vector<std::string> names;
  for (const DosFindResult& f : found) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B.ZIP", "C.ZIP", "a.zip"}));
  EXPECT_EQ(found[0].size, 5u);
  ASSERT_EQ(DosFindFiles("C:\\UP\\*.ZIP", 2, &found), kDosOk);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_STREQ(found[1].name, "C.ZIP");
  EXPECT_EQ(DosFindFiles("C:\\UP\\D.ZIP", 10, &found), kDosNoMoreFiles);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(DosFindFiles("C:\\NODIR\\*.*", 10, &found), kDosPathNotFound);
}

TEST_F(DosFilesTest, WildcardsMatchTheNameAndTheExtensionEachTheDosWay) {
  for (const char* name : {"GAME.ZIP", "README", "notes.txt", "a.b.c", ".hidden", "SUB/"}) {
    if (std::string(name).back() == '/') {
      fs::create_directories(C(std::string("UP/") + name));
    } else {
      Spill(C(std::string("UP/") + name), "x");
    }
  }
  struct Case {
    const char* pattern;
    const char* found;  // "" for none
  } cases[] =
      {
          {"*.*", "GAME.ZIP"},  // the first in name order
          {"*", "README"},      // no extension only
          {"*.", "README"},
          {"G*.Z?P", "GAME.ZIP"},
          {"game?.zip", "GAME.ZIP"},  // "?" also takes the padding behind a name
          {"GA?.ZIP", ""},            // but not two characters
          {"*.TXT", "notes.txt"},
          {"N?TES.*", "notes.txt"},
          {"*.C", "a.b.c"},
          {"S*", "SUB"},
          {"*.HIDDEN", ""},  // host names starting with a dot are not DOS names
          {"*.ARJ", ""},
      };
  for (const Case& c : cases) {
    DosFindResult found;
    int error = DosFindFirst(std::string("C:\\UP\\") + c.pattern, &found);
    if (*c.found == '\0') {
      EXPECT_EQ(error, kDosNoMoreFiles) << c.pattern;
    } else {
      EXPECT_EQ(error, kDosOk) << c.pattern;
      EXPECT_STREQ(found.name, c.found) << c.pattern;
    }
  }
}

}  // namespace
