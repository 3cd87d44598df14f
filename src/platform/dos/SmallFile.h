#pragma once
// Reading a small text file whole: a settings file that is not a regular
// file (a directory, a device, a pipe) or that is longer than the bound is
// refused instead of read without end.
#include <cstddef>
#include <string>

// Reads the file at path into *text. False with the reason in *error
// ("is not a regular file", "is longer than 64 KB", "cannot be read: ...");
// *missing, where given, says whether that is because no file has the name.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string* text,
                   std::string* error, bool* missing = nullptr);
