#pragma once
// The pattern for a test's own temporary directory, made by mkdtemp, in the
// folder TMPDIR names (make test gives every test run one of its own and
// requires it empty at the end), else in /tmp.
#include <cstdlib>
#include <string>

struct TempPattern {
  explicit TempPattern(const char* prefix) {
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/" + prefix + "-XXXXXX";
  }
  operator char*() { return path.data(); }
  std::string path;
};
