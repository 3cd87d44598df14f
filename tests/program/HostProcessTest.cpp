// The real corvane binary at its edges: its options, a machine that cannot
// start, the run-time error report where stdout is not a terminal, and the
// wait of a listening line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {
struct DoorRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs the binary in dir with stdin on /dev/null and stdout and stderr in
// files (so neither is a terminal).
DoorRun StartDoorIn(const std::string& dir, const std::vector<std::string>& args = {}) {
  std::string outputPath = dir + "/stdout.txt", errorsPath = dir + "/stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(devNull, 0);
    dup2(output, 1);
    dup2(errors, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<std::string> command{CORVANE_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    ExecOrExit(command, 127);
  }
  DoorRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.output = FileBytes(outputPath);
  run.errors = FileBytes(errorsPath);
  return run;
}

struct TempDir {
  std::string path;
  TempDir() {
    TempPattern pattern("corvane-process");
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(HostProcess, OptionsAnswerAndAnythingElseIsABadArgument) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* output;  // found in stdout
    const char* errors;  // all of stderr
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: corvane ", ""},
      {{"-h"}, 0, "Usage: corvane ", ""},
      {{"--version"}, 0, "corvane 1.0\n", ""},
      {{"-V"}, 0, "corvane 1.0\n", ""},
      {{"--frobnicate"},
       64,
       "",
       "corvane: unknown argument \"--frobnicate\" (see corvane --help)\n"},
      {{"SFDOORS.DAT"}, 64, "", "corvane: unknown argument \"SFDOORS.DAT\" (see corvane --help)\n"},
      {{"--help", "--version"}, 64, "", "corvane: one option at a time (see corvane --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;  // no door files: an option never starts the door
    DoorRun run = StartDoorIn(dir.path, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    EXPECT_EQ(run.errors, c.errors);
    if (c.exitCode != 0) {
      EXPECT_EQ(run.output, "");
    }
  }
  DoorRun help = StartDoorIn(TempDir().path, {"--help"});
  for (const char* says : {"door's directory", "docs/SYSOP.md", "78"}) {
    EXPECT_NE(help.output.find(says), std::string::npos) << says << "\n" << help.output;
  }
}

// A line that cannot be set up stops only a door that opens its port: see
// the door on a line in the host platform's tests.
TEST(HostProcess, AMachineThatCannotStartEndsWith78NamingItsLine) {
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> write;
    std::string message;  // all of stderr
  };
  auto config = [](const std::string& text) {
    return [text](const std::string& dir) { std::ofstream(dir + "/Machine.cfg") << text; };
  };
  const Case cases[] = {
      {"a bad line", config("console = utf8\nbogus = 1\n"),
       "corvane: Machine.cfg line 2: unknown setting \"bogus\"\n"},
      {"a drive that is not a directory", config("# drives\n\ndrive C = /nonexistent/x\n"),
       "corvane: Machine.cfg line 3: drive C: /nonexistent/x is not a directory\n"},
      {"two settings of one UART", config("com1 = fd 3\n\ncom5 = fd 4\n"),
       "corvane: Machine.cfg lines 1 and 3: com1 = fd 3 and com5 = fd 4 are the same UART; "
       "set only one of them\n"},
      {"a directory", [](const std::string& dir) { fs::create_directory(dir + "/Machine.cfg"); },
       "corvane: Machine.cfg: is not a regular file\n"},
      {"/dev/zero",
       [](const std::string& dir) { fs::create_symlink("/dev/zero", dir + "/Machine.cfg"); },
       "corvane: Machine.cfg: is not a regular file\n"},
      {"a 1 MB file", config(std::string(1 << 20, '#')),
       "corvane: Machine.cfg: is longer than 64 KB\n"},
      {"a file one byte too long", config(std::string(64 * 1024, '\n') + "#"),
       "corvane: Machine.cfg: is longer than 64 KB\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.write(dir.path);
    DoorRun run = StartDoorIn(dir.path);
    EXPECT_EQ(run.exitCode, 78);
    EXPECT_EQ(run.errors, c.message);
  }

  TempDir dir;  // exactly 64 KB is still a Machine.cfg
  std::ofstream(dir.path + "/Machine.cfg") << std::string(64 * 1024 - 1, '#') << "\n";
  DoorRun run = StartDoorIn(dir.path);
  EXPECT_NE(run.exitCode, 78) << run.errors;
}

TEST(HostProcess, TheRunTimeErrorReportAlsoGoesToStderrWhenStdoutIsNoTerminal) {
  TempDir dir;  // no Corvane.cfg
  std::ofstream(dir.path + "/Machine.cfg") << "drive C = " << dir.path << "\n";
  DoorRun run = StartDoorIn(dir.path);
  EXPECT_EQ(run.exitCode, 2);
  // stderr names the Linux file; the console's line is the door's own.
  EXPECT_EQ(run.errors, "Runtime error 2 at ReadDoorConfig (Corvane.cfg, on Linux " + dir.path +
                            "/Corvane.cfg).\n");
  EXPECT_NE(run.output.find("Runtime error 2 at ReadDoorConfig (Corvane.cfg).\r\n"),
            std::string::npos);

  // A missing folder is named as the Linux folder it would be.
  std::ofstream(dir.path + "/Corvane.cfg")
      << "BBS\r\nx\r\nC:\\NO\\SUCH\r\n\r\n\r\nN\r\n3\r\nN\r\nN\r\nDOOR\r\n";
  std::ofstream(dir.path + "/SFDOORS.DAT") << "1\r\n";
  run = StartDoorIn(dir.path);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.errors, "Runtime error 3 at CheckDoorDirectories (C:\\NO\\SUCH, on Linux " +
                            dir.path + "/NO/SUCH).\n");
  EXPECT_NE(run.output.find("Runtime error 3 at CheckDoorDirectories (C:\\NO\\SUCH).\r\n"),
            std::string::npos);
}

TEST(HostProcess, AnUnknownDoorTypeIsExplainedOnStderrToo) {
  TempDir dir;
  std::ofstream(dir.path + "/Machine.cfg") << "\xEF\xBB\xBF"
                                           << "drive C = " << dir.path << "\n";
  std::ofstream(dir.path + "/Corvane.cfg")
      << "BBS\r\nx\r\n\r\n\r\n\r\nN\r\n3\r\nN\r\nN\r\nDORM\r\n";
  DoorRun run = StartDoorIn(dir.path);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errors,
            "DoorType \"DORM\" in line 10 of Corvane.cfg is not DOOR, MAIN, MESS or FILE\n"
            "Runtime error 2 at ReadDoorInfo (no door information file for DoorType).\n");
}

TEST(HostProcess, AnAnswerThatCannotBeWrittenFailsWith74) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    pid_t pid = fork();
    if (pid == 0) {
      int full = open("/dev/full", O_WRONLY);
      int devNull = open("/dev/null", O_WRONLY);
      dup2(full, 1);
      dup2(devNull, 2);
      ExecOrExit({CORVANE_BINARY, option}, 127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 74);
  }
}

TEST(HostProcess, AListeningLineSaysOnceWhereItWaitsAndASignalEndsTheWait) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    HostDoor door(HostDoor::Line::kTelnet);
    door.ConsoleOnPty();
    const termios before = door.ConsoleModes();
    ASSERT_TRUE(door.Start(false));
    const std::string waits =
        "corvane: com1 waits for a call on 127.0.0.1:" + std::to_string(door.telnetPort()) + "\r\n";
    ASSERT_TRUE(door.WaitForConsole(waits, 10000)) << door.Console();
    kill(door.pid(), signal);
    EXPECT_EQ(door.Wait(), 128 + signal);
    const std::string console = door.Console();
    EXPECT_EQ(console.find(waits), console.rfind(waits)) << "said once: " << console;
    termios after = door.ConsoleModes();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the console is back in its own mode";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
  }
}
