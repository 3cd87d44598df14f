#pragma once
// A whole file read back, for the tests that check what was written: the
// one reader every test and rig uses.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Puts the bytes of the file at path, exactly as stored, into *bytes;
// false (and *bytes untouched) when the file cannot be opened.
inline bool ReadWholeFile(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The bytes of the file at path; empty when it cannot be opened.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::string bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}
