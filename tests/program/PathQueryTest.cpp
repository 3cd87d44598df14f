// corvane --path, as a transfer wrapper asks it in the door's directory: the
// Linux path the door finds for a DOS path, or the DOS error and its reason.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs `program args...` in dir, stdout and stderr into files.
Answer RunIn(const std::string& dir, const std::vector<std::string>& command,
             const std::string& stdoutPath = "") {
  const std::string outputPath = stdoutPath.empty() ? dir + "/../stdout.txt" : stdoutPath;
  const std::string errorsPath = dir + "/../stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, 1);
    dup2(errors, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    ExecOrExit(command, 127);
  }
  Answer answer;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) answer.exitCode = WEXITSTATUS(status);
  if (stdoutPath.empty()) answer.output = FileBytes(outputPath);
  answer.errors = FileBytes(errorsPath);
  return answer;
}

class PathQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    TempPattern pattern("corvane-path");
    root = mkdtemp(pattern);
    for (const char* dir : {"/C/DOOR", "/C/FILES/UTILS", "/C/UPLOADS", "/D/ARCHIVE"})
      fs::create_directories(root + dir);
    std::ofstream(root + "/C/FILES/UTILS/Crc32.zip") << "zip";
    std::ofstream(root + "/D/ARCHIVE/OLD.ZIP") << "old";
    std::ofstream(root + "/C/DOOR/Machine.cfg")
        << "drive C = " << root << "/C\ndrive D = " << root << "/D\n";
  }
  void TearDown() override { fs::remove_all(root); }

  Answer Ask(const std::string& dosPath) {
    return RunIn(root + "/C/DOOR", {CORVANE_BINARY, "--path", dosPath});
  }

  std::string root;
};

TEST_F(PathQuery, GivesTheLinuxPathTheDoorFindsOrTheDosErrorWithItsReason) {
  struct Case {
    std::string dosPath;
    int exitCode;
    std::string output;  // all of stdout
    std::string errors;  // found in stderr
  };
  const std::string c = root + "/C", d = root + "/D";
  const Case cases[] = {
      {"C:\\FILES\\UTILS\\CRC32.ZIP", 0, c + "/FILES/UTILS/Crc32.zip\n", ""},
      {"c:\\files\\utils\\crc32.zip", 0, c + "/FILES/UTILS/Crc32.zip\n", ""},
      {"C:/FILES/UTILS/Crc32.zip  ", 0, c + "/FILES/UTILS/Crc32.zip\n", ""},
      {"D:\\ARCHIVE\\old.zip", 0, d + "/ARCHIVE/OLD.ZIP\n", ""},
      {"C:\\UPLOADS", 0, c + "/UPLOADS\n", ""},
      {"\\FILES\\UTILS\\CRC32.ZIP", 0, c + "/FILES/UTILS/Crc32.zip\n", ""},
      {"Machine.cfg", 0, c + "/DOOR/Machine.cfg\n", ""},
      {"C:\\FILES\\UTILS\\NONE.ZIP", 2, "",
       "corvane: C:\\FILES\\UTILS\\NONE.ZIP: no such file in " + c + "/FILES/UTILS\n"},
      {"C:\\FILES\\GAMES\\X.ZIP", 3, "",
       "corvane: C:\\FILES\\GAMES\\X.ZIP: a directory on the way is not there\n"},
      {"E:\\X.ZIP", 15, "", "corvane: E:\\X.ZIP: no such drive in Machine.cfg\n"},
      {"C:\\UPLOADS\\..\\FILES\\UTILS\\CRC32.ZIP", 2, "", "a . or .. part"},
      {"C:\\FILES\\UTILS\\*.ZIP", 2, "", "wildcard"},
      {"C:\\FILES\\\\UTILS\\CRC32.ZIP", 2, "", "an empty name"},
      {"", 2, "", "an empty name"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dosPath);
    Answer answer = Ask(k.dosPath);
    EXPECT_EQ(answer.exitCode, k.exitCode);
    EXPECT_EQ(answer.output, k.output);
    if (k.errors.empty()) {
      EXPECT_EQ(answer.errors, "");
    } else {
      EXPECT_NE(answer.errors.find(k.errors), std::string::npos) << answer.errors;
      EXPECT_EQ(answer.errors.find('\n'), answer.errors.size() - 1)
          << "one line: " << answer.errors;
    }
  }
}

TEST_F(PathQuery, AMachineThatCannotStartOrAnAnswerThatCannotBeWrittenFails) {
  std::ofstream(root + "/C/DOOR/Machine.cfg") << "drive C = " << root << "/nowhere\n";
  Answer broken = Ask("C:\\X");
  EXPECT_EQ(broken.exitCode, 78);
  EXPECT_NE(broken.errors.find("Machine.cfg line 1: drive C:"), std::string::npos) << broken.errors;
  EXPECT_EQ(broken.output, "");

  std::ofstream(root + "/C/DOOR/Machine.cfg") << "drive C = " << root << "/C\n";
  Answer full = RunIn(root + "/C/DOOR", {CORVANE_BINARY, "--path", "C:\\UPLOADS"}, "/dev/full");
  EXPECT_EQ(full.exitCode, 74);
  EXPECT_NE(full.errors.find("cannot write"), std::string::npos) << full.errors;

  Answer restored = Ask("C:\\UPLOADS");
  EXPECT_EQ(restored.exitCode, 0) << restored.errors;
  Answer missing = RunIn(root + "/C/DOOR", {CORVANE_BINARY, "--path"});
  EXPECT_EQ(missing.exitCode, 64);
  EXPECT_EQ(missing.errors, "corvane: --path needs a DOS path (see corvane --help)\n");
}

}  // namespace

// Every file below a folder with its size, but the answers RunIn keeps:
// what a run wrote, if anything.
std::string TreeOf(const std::string& dir) {
  std::string tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "stdout.txt" || name == "stderr.txt") continue;
    tree += entry.path().string();
    if (entry.is_regular_file()) tree += " " + std::to_string(entry.file_size());
    tree += "\n";
  }
  return tree;
}

// -C DIR makes DIR the door's directory before anything is read, for every
// way the door is started; one that cannot be entered ends it with 78 and
// one line on stderr, before anything is read or written.
TEST_F(PathQuery, TheStartDirectoryOptionComesFirstForEveryMode) {
  const std::string elsewhere = root + "/C/UPLOADS";
  const Answer path = RunIn(elsewhere, {CORVANE_BINARY, "-C", "../DOOR", "--path", "Machine.cfg"});
  EXPECT_EQ(path.exitCode, 0) << path.errors;
  EXPECT_EQ(path.output, root + "/C/DOOR/Machine.cfg\n");
  const Answer check = RunIn(elsewhere, {CORVANE_BINARY, "--check", "-C", root + "/C/DOOR"});
  EXPECT_EQ(check.output.rfind("start directory: " + root + "/C/DOOR\n", 0), 0u) << check.output;
  const Answer nodes = RunIn(elsewhere, {CORVANE_BINARY, "-C", "..", "--nodes", "NODES", "2"});
  EXPECT_EQ(nodes.exitCode, 78);
  EXPECT_EQ(nodes.errors, "corvane: NODES/NODE1 is not a directory\n") << "taken from C";

  std::ofstream(root + "/C/A-FILE") << "x";
  fs::create_directories(root + "/C/LOCKED");
  fs::permissions(root + "/C/LOCKED", fs::perms::none);
  std::vector<std::string> bad = {"../NOWHERE", "../A-FILE"};
  // Root reads every folder: an unreadable one is tried only for others.
  if (geteuid() != 0) bad.emplace_back("../LOCKED");
  const std::vector<std::vector<std::string>> modes = {
      {}, {"--check"}, {"--path", "C:\\X"}, {"--nodes", ".", "1"}};
  const std::string before = TreeOf(root);
  for (const std::string& dir : bad) {
    for (const std::vector<std::string>& mode : modes) {
      std::vector<std::string> command = {CORVANE_BINARY, "-C", dir};
      command.insert(command.end(), mode.begin(), mode.end());
      SCOPED_TRACE(dir + " " + (mode.empty() ? "" : mode[0]));
      const Answer answer = RunIn(elsewhere, command);
      EXPECT_EQ(answer.exitCode, 78);
      EXPECT_EQ(answer.errors.rfind("corvane: -C " + dir + ": ", 0), 0u) << answer.errors;
      EXPECT_EQ(answer.errors.find('\n'), answer.errors.size() - 1) << answer.errors;
      EXPECT_EQ(answer.output, "");
      EXPECT_EQ(TreeOf(root), before) << "nothing written";
    }
  }
  fs::permissions(root + "/C/LOCKED", fs::perms::owner_all);
}
