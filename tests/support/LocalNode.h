#pragma once
// A BBS tree in a directory the test owns, with door directories (nodes) of
// local sessions, and the real corvane binary run in one of them with its
// keys from a file and stdout and stderr in files.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/DosText.h"
#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

class LocalBbs {
 public:
  LocalBbs() {
    TempPattern pattern("corvane-node");
    root_ = mkdtemp(pattern);
    Write("BBS/Callers.log", "");
    Write("BBS/Heysysop.log", "");
    Write("UPLOADS/Sffiles.bbs", "");
    Write("FILES/A/Sffiles.bbs", "GAMES.ZIP     12,345  01-02-94  A game\r\n");
    Write("FILES/A/GAMES.ZIP", std::string(12345, 'g'));
  }
  ~LocalBbs() { std::filesystem::remove_all(root_); }
  LocalBbs(const LocalBbs&) = delete;
  LocalBbs& operator=(const LocalBbs&) = delete;

  const std::string& root() const { return root_; }
  // The binary is started through this command (which runs its arguments).
  void RunUnder(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }
  // The binary's stdout (its console) is this descriptor, such as a pty the
  // test holds, instead of stdout.txt.
  void ConsoleTo(int fd) { consoleFd_ = fd; }
  // The binary's stderr is this descriptor instead of stderr.txt.
  void ErrorsTo(int fd) { errorsFd_ = fd; }

  void Write(const std::string& path, const std::string& bytes, bool executable = false) const {
    std::filesystem::path full = root_ + "/" + path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    if (executable) chmod(full.c_str(), 0755);
  }
  std::string Read(const std::string& path) const { return FileBytes(root_ + "/" + path); }

  // A node: its Machine.cfg (drive C the root, then machineLines), a
  // Corvane.cfg whose DoorDir is the node, SFDOORS.DAT for a local caller,
  // Corfiles.cfg with one area, and the stand-in as Bimodem.com doing what
  // script says.
  void AddNode(const std::string& node, const std::string& machineLines = "",
               const std::string& script = "", const std::string& caller = "JOHN CALLER") const {
    Write(node + "/Machine.cfg", "drive C = " + root_ + "\n" + machineLines);
    Write(node + "/Corvane.cfg", DosLines({"Test BBS", "x", "C:\\BBS", "C:\\" + node, "C:\\UPLOADS",
                                           "Y", "3", "N", "N", "DOOR"}));
    Write(node + "/SFDOORS.DAT",
          DosLines({"7",    caller, "x", "John", "0",  "0", "60",   "x",    "x",    "FALSE",
                    "20",   "5",    "1", "x",    "x",  "x", "TRUE", "TRUE", "TRUE", "9600",
                    "TRUE", "x",    "x", "x",    "99", "0", "0",    "0",    "0",    "0"}));
    Write(node + "/Corfiles.cfg",
          "C:\\FILES\\A           Games                          10\r\n"
          "C:\\FILES\\A           Last line                      0\r\n");
    Write(node + "/Bimodem.com", std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n",
          true);
    Write(node + "/Standin.txt", script);
  }

  struct Run {
    pid_t pid = -1;
    std::string dir;
    int exitCode = -1;
    std::string output, errors;
  };

  // Starts the binary in dir (below the root) with keys as its stdin.
  Run Start(const std::string& dir, const std::vector<std::string>& args = {},
            const std::string& keys = "") const {
    Run run;
    run.dir = root_ + "/" + dir;
    std::ofstream(run.dir + "/keys.in", std::ios::binary) << keys;
    run.pid = fork();
    if (run.pid == 0) {
      int in = open((run.dir + "/keys.in").c_str(), O_RDONLY);
      int out = open((run.dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open((run.dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(consoleFd_ >= 0 ? consoleFd_ : out, 1);
      dup2(errorsFd_ >= 0 ? errorsFd_ : err, 2);
      if (chdir(run.dir.c_str()) != 0) _exit(127);
      std::vector<std::string> command = launcher_;
      command.push_back(CORVANE_BINARY);
      command.insert(command.end(), args.begin(), args.end());
      ExecOrExit(command, 127);
    }
    return run;
  }
  // Waits for a started run and takes what it wrote.
  static void Finish(Run& run) {
    int status = 0;
    waitpid(run.pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = FileBytes(run.dir + "/stdout.txt");
    run.errors = FileBytes(run.dir + "/stderr.txt");
  }
  // Finish, for a run that may hang: false when it has not ended within
  // ms, and it is then killed (SIGKILL) and reaped before its output is taken.
  static bool FinishWithin(Run& run, int ms) {
    bool ended = false;
    for (int waited = 0; waited < ms && !ended; waited += 10) {
      int status = 0;
      if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
        ended = true;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        usleep(10000);
      }
    }
    if (!ended) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, nullptr, 0);
      run.exitCode = -1;
    }
    run.output = FileBytes(run.dir + "/stdout.txt");
    run.errors = FileBytes(run.dir + "/stderr.txt");
    return ended;
  }
  Run RunIn(const std::string& dir, const std::vector<std::string>& args = {},
            const std::string& keys = "") const {
    Run run = Start(dir, args, keys);
    Finish(run);
    return run;
  }

 private:
  std::string root_;
  std::vector<std::string> launcher_;
  int consoleFd_ = -1;
  int errorsFd_ = -1;
};
