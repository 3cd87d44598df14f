// The real corvane binary refusing to start on a machine it misunderstood.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {
struct DoorRun {
  int exitCode = -1;
  std::string errors;
};

// Runs the binary with dir as its current directory and waits for it to end. Only stderr is kept;
// stdin and stdout go to /dev/null.
DoorRun StartDoorIn(const std::string& dir) {
  std::string errorsPath = dir + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(errors, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(CORVANE_BINARY, CORVANE_BINARY, static_cast<char*>(nullptr));
    // Reached only if exec failed. 127 differs from the 2 the test expects, so a binary that did
    // not run is not taken for a refusal.
    _exit(127);
  }
  DoorRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  // A door killed by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream in(errorsPath);
  run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}
}  // namespace

TEST(HostProcess, ABadMachineCfgIsReportedAndTheDoorDoesNotStart) {
  struct Case { const char* config; const char* message; };
  const Case cases[] = {
      {"console = utf8\nbogus = 1\n", "corvane: Machine.cfg line 2: unknown setting \"bogus\"\n"},
      {"# a line that cannot be set up\ncom1 = /nonexistent/tty\n", "com1 = /nonexistent/tty"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop because mkdtemp overwrites the template, and each case needs its
    // own X's.
    char dir[] = "/tmp/corvane-process-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::ofstream(std::string(dir) + "/Machine.cfg") << c.config;
    DoorRun run = StartDoorIn(dir);
    EXPECT_EQ(run.exitCode, 2) << c.config;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    // rmdir removes only an empty directory, so both files go first.
    unlink((std::string(dir) + "/Machine.cfg").c_str());
    unlink((std::string(dir) + "/stderr.txt").c_str());
    rmdir(dir);
  }
}
