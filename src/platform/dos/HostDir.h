#pragma once
// Inside the platform: the names in a host directory, read a block at a time
// into a buffer of the reader's own. The C library's directory stream takes
// a 32 KB heap block for each directory it opens; a name search through a
// directory does not need that.
#include <cstddef>

class HostDirReader {
 public:
  // Opens the directory ("" stands for "/"); IsOpen says whether it could.
  explicit HostDirReader(const char* path);
  ~HostDirReader();
  HostDirReader(const HostDirReader&) = delete;
  HostDirReader& operator=(const HostDirReader&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The next name ("." and ".." included), valid until the next call;
  // nullptr at the end or when the directory cannot be read further.
  const char* Next();

 private:
  const char* path_;  // the caller's, for the report of a fault
  int fd_ = -1;
  std::size_t used_ = 0;
  std::size_t at_ = 0;
  alignas(8) char buffer_[2048];
};
