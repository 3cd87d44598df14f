#pragma once
// Starting a program in a child the test forked, and what tests ask of
// the programs they start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Replaces the child with the program argv[0] (looked up on PATH when the
// name has no '/'), or ends the child with failCode when it cannot run.
[[noreturn]] inline void ExecOrExit(const std::vector<std::string>& argv, int failCode) {
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  execvp(words[0], words.data());
  _exit(failCode);
}

// What a shell command prints on its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Whether a process has ended (a zombie holds nothing of the line either).
inline bool ProcessGone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return field == "Z";
}

// Ends a program the test started (SIGTERM, then waits for it) however the
// test ends, so a failed check leaves no daemon behind.
struct EndedOnExit {
  pid_t pid;
  ~EndedOnExit() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};
