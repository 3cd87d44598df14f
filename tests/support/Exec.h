#pragma once
// Starting a program in a child the test forked.
#include <unistd.h>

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
