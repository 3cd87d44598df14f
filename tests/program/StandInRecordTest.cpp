// corvane-standin --record, as a sysop's wrapper calls it: a record only when
// every argument is right, else one line on stderr and a non-zero exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string errors;
};

Outcome Record(const std::vector<std::string>& args, const std::string& errFile) {
  pid_t child = fork();
  if (child == 0) {
    if (!freopen(errFile.c_str(), "w", stderr)) _exit(120);
    std::vector<std::string> command{CORVANE_STANDIN, "--record"};
    command.insert(command.end(), args.begin(), args.end());
    ExecOrExit(command, 121);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(errFile)};
}

TEST(StandInRecord, RefusesWhatItCannotWriteWithOneLineAndWritesNothing) {
  TempPattern pattern("corvane-standin");
  const std::string dir = mkdtemp(pattern);
  const std::string log = dir + "/Corbim.log";
  const std::string err = dir + "/err";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "missing arguments"},
      {{log, "R", "ok"}, "missing arguments"},
      {{log, "R", "ok", "C:\\UPLOADS\\A.TXT", "desc", "extra"}, "too many arguments"},
      {{log, "X", "ok", "C:\\UPLOADS\\A.TXT"}, "direction \"X\""},
      {{log, "Received", "ok", "C:\\UPLOADS\\A.TXT"}, "direction \"Received\""},
      {{log, "R", "done", "C:\\UPLOADS\\A.TXT"}, "status \"done\""},
      {{log, "R", "ok", ""}, "DOS path"},
      {{log, "R", "ok", "C:\\" + std::string(80, 'A')}, "DOS path"},
  };
  for (const Case& c : cases) {
    Outcome run = Record(c.args, err);
    EXPECT_EQ(run.code, 2) << c.says;
    EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_FALSE(fs::exists(log)) << c.says;
  }

  Outcome full = Record({"/dev/full", "R", "ok", "C:\\UPLOADS\\A.TXT"}, err);
  EXPECT_EQ(full.code, 1);
  EXPECT_NE(full.errors.find("cannot write /dev/full"), std::string::npos) << full.errors;
  Outcome missingDir = Record({dir + "/NO/Corbim.log", "S", "A", "C:\\FILES\\A.TXT"}, err);
  EXPECT_EQ(missingDir.code, 1);
  EXPECT_NE(missingDir.errors.find("cannot write"), std::string::npos) << missingDir.errors;

  for (const char* status : {"ok", "D", "A"}) {
    EXPECT_EQ(Record({log, "S", status, "C:\\FILES\\A.TXT", "a file"}, err).code, 0) << status;
  }
  EXPECT_EQ(fs::file_size(log), 3u * 236u);
  fs::remove_all(dir);
}

TEST(StandInRecord, HelpSaysHowToCallIt) {
  TempPattern pattern("corvane-standin");
  const std::string dir = mkdtemp(pattern);
  for (const char* option : {"--help", "-h"}) {
    pid_t child = fork();
    if (child == 0) {
      if (!freopen((dir + "/out").c_str(), "w", stdout)) _exit(120);
      ExecOrExit({CORVANE_STANDIN, option}, 121);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
    const std::string text = FileBytes(dir + "/out");
    EXPECT_NE(text.find("Usage: corvane-standin --record LOG R|S ok|D|A DOSPATH"),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(dir + "/Standin.tail")) << "help runs no script";
  }
  fs::remove_all(dir);
}

}  // namespace
