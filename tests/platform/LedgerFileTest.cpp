#include "platform/LedgerFile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class LedgerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    TempPattern pattern("ledger");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern.path;
    path_ = dir_ + "/Corvane.ldg";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Text() const { return FileBytes(path_); }
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

  LedgerCounts Read(const LedgerKey& key, const std::string& day = "2027-01-05") const {
    LedgerCounts counts;
    std::string error;
    LedgerFault fault = LedgerFault::kNone;
    EXPECT_TRUE(LedgerRead(path_, key, day, &counts, &error, &fault)) << error;
    return counts;
  }
  void Add(const LedgerKey& key, const LedgerCounts& delta,
           const std::string& day = "2027-01-05") const {
    std::string error;
    LedgerFault fault = LedgerFault::kNone;
    ASSERT_TRUE(LedgerAdd(path_, key, day, delta, &error, &fault)) << error;
  }

  std::string dir_;
  std::string path_;
};

LedgerCounts Counts(int64_t files, int64_t bytes, int64_t up, int64_t down, int64_t upK,
                    int64_t downK) {
  LedgerCounts c;
  c.filesToday = files;
  c.bytesToday = bytes;
  c.uploads = up;
  c.downloads = down;
  c.uploadK = upK;
  c.downloadK = downK;
  return c;
}

std::vector<int64_t> Fields(const LedgerCounts& c) {
  return {c.filesToday, c.bytesToday, c.uploads, c.downloads, c.uploadK, c.downloadK};
}

// One line a caller, keyed by the user number and the name (in any case);
// the day counters start again on another day, the totals go on.
TEST_F(LedgerFile, CountsAddUpPerCallerAndTheDayCountersStartAgainOnANewDay) {
  const LedgerKey john{"JOHN CALLER", 7};
  EXPECT_EQ(Fields(Read(john)), Fields(LedgerCounts())) << "no ledger yet: nothing counted";
  Add(john, Counts(2, 5000, 1, 2, 3, 5));
  Add({"John Caller", 7}, Counts(1, 100, 0, 1, 0, 1));
  Add({"JOHN CALLER", 8}, Counts(1, 1, 1, 1, 1, 1));   // another user of that name
  Add({"JOHN CALLER", -1}, Counts(4, 4, 4, 4, 4, 4));  // a host that gives no number
  EXPECT_EQ(Fields(Read(john)), Fields(Counts(3, 5100, 1, 3, 3, 6)));
  EXPECT_EQ(Fields(Read({"JOHN CALLER", 8})), Fields(Counts(1, 1, 1, 1, 1, 1)));
  EXPECT_EQ(Fields(Read({"john caller", -1})), Fields(Counts(4, 4, 4, 4, 4, 4)));
  EXPECT_EQ(Text().substr(Text().find("\n7\t")),
            "\n7\tJOHN CALLER\t2027-01-05\t3\t5100\t1\t3\t3\t6\n"
            "8\tJOHN CALLER\t2027-01-05\t1\t1\t1\t1\t1\t1\n"
            "-\tJOHN CALLER\t2027-01-05\t4\t4\t4\t4\t4\t4\n");

  EXPECT_EQ(Fields(Read(john, "2027-01-06")), Fields(Counts(0, 0, 1, 3, 3, 6)));
  Add(john, Counts(1, 10, 1, 1, 1, 1), "2027-01-06");
  EXPECT_EQ(Fields(Read(john, "2027-01-06")), Fields(Counts(1, 10, 2, 4, 4, 7)));
  EXPECT_FALSE(fs::exists(path_ + ".new"));
}

// A ledger the door cannot trust is an error naming the file (and the line),
// never a count of zero; an add to it changes nothing.
TEST_F(LedgerFile, ADamagedLedgerIsAnErrorNamingItsLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string ok = "7\tJOHN CALLER\t2027-01-05\t1\t2\t3\t4\t5\t6\n";
  const std::string damaged =
      " is damaged: expected user number, name, day (YYYY-MM-DD) and six counts, separated by "
      "tabs";
  const Case cases[] = {
      {"# a comment\n" + ok + "7 JOHN CALLER 2027-01-05 1 2 3 4 5 6\n", " line 3" + damaged},
      {ok + "7\tANN\t2027-01-05\t1\t2\t3\t4\t5\n", " line 2" + damaged},  // a count short
      {"7\tANN\t2027-1-5\t1\t2\t3\t4\t5\t6\n", " line 1" + damaged},
      {"7\tANN\t2027-01-05\t1\t-2\t3\t4\t5\t6\n", " line 1" + damaged},
      {"x\tANN\t2027-01-05\t1\t2\t3\t4\t5\t6\n", " line 1" + damaged},
      {"7\t\t2027-01-05\t1\t2\t3\t4\t5\t6\n", " line 1" + damaged},
      {"7\tANN\t2027-01-05\t1\t2\t3\t4\t5\t6" + std::string(3, '\0') + "\n", " line 1" + damaged},
      {ok + "7\tjohn caller\t2027-01-05\t1\t1\t1\t1\t1\t1\n",
       " is damaged: the caller JOHN CALLER has two lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(c.text);
    LedgerCounts counts = Counts(9, 9, 9, 9, 9, 9);
    std::string error;
    LedgerFault fault = LedgerFault::kNone;
    EXPECT_FALSE(LedgerRead(path_, {"JOHN CALLER", 7}, "2027-01-05", &counts, &error, &fault));
    EXPECT_EQ(error, "ledger " + path_ + c.error);
    EXPECT_EQ(fault, LedgerFault::kDamaged);
    error.clear();
    EXPECT_FALSE(LedgerAdd(path_, {"JOHN CALLER", 7}, "2027-01-05", Counts(1, 1, 1, 1, 1, 1),
                           &error, &fault));
    EXPECT_EQ(error, "ledger " + path_ + c.error);
    EXPECT_EQ(Text(), c.text);
  }
}

TEST_F(LedgerFile, ALedgerThatCannotBeReadOrWrittenIsAnError) {
  std::string error;
  LedgerFault fault = LedgerFault::kNone;
  LedgerCounts counts;
  // Its folder is not there (a volume not mounted): not an empty ledger.
  const std::string lost = dir_ + "/gone/Corvane.ldg";
  EXPECT_FALSE(LedgerRead(lost, {"ANN", 1}, "2027-01-05", &counts, &error, &fault));
  EXPECT_EQ(error, "ledger " + lost + ": its folder " + dir_ + "/gone/ is not there");
  EXPECT_EQ(fault, LedgerFault::kUnreadable);
  EXPECT_FALSE(LedgerAdd(lost, {"ANN", 1}, "2027-01-05", Counts(1, 0, 0, 0, 0, 0), &error, &fault));

  // A folder where the ledger should be.
  fs::create_directory(path_);
  EXPECT_FALSE(LedgerRead(path_, {"ANN", 1}, "2027-01-05", &counts, &error, &fault));
  EXPECT_EQ(error, "ledger " + path_ + ": is not a regular file of at most 64 MB");
  fs::remove(path_);

  // The new ledger cannot be made beside the old: the old stays as it was.
  Write("1\tANN\t2027-01-05\t1\t0\t0\t0\t0\t0\n");
  fs::create_directory(path_ + ".new");
  EXPECT_FALSE(
      LedgerAdd(path_, {"ANN", 1}, "2027-01-05", Counts(1, 0, 0, 0, 0, 0), &error, &fault));
  EXPECT_EQ(error.rfind("ledger " + path_ + ".new: cannot be made: ", 0), 0u) << error;
  EXPECT_EQ(fault, LedgerFault::kUnwritable);
  EXPECT_EQ(Text(), "1\tANN\t2027-01-05\t1\t0\t0\t0\t0\t0\n");
}

// Several processes crediting one caller at once, each add read, raised and
// written whole under the lock: none is lost, none counted twice.
TEST_F(LedgerFile, ProcessesAddingAtOnceLoseAndDoubleNothing) {
  constexpr int kProcesses = 6;
  constexpr int kAdds = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kAdds; ++i) {
        std::string error;
        LedgerFault fault = LedgerFault::kNone;
        ok = ok &&
             LedgerAdd(path_, {"ANN", 1}, "2027-01-05", Counts(1, 10, 1, 1, 1, 1), &error, &fault);
        // Another caller's line in the same file, changed meanwhile.
        ok = ok &&
             LedgerAdd(path_, {"BOB", 2}, "2027-01-05", Counts(0, 0, 1, 0, 0, 0), &error, &fault);
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const int64_t n = kProcesses * kAdds;
  EXPECT_EQ(Fields(Read({"ANN", 1})), Fields(Counts(n, 10 * n, n, n, n, n)));
  EXPECT_EQ(Fields(Read({"BOB", 2})), Fields(Counts(0, 0, n, 0, 0, 0)));
}

}  // namespace
