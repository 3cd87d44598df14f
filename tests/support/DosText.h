#pragma once
// Text as the door's DOS files hold it.
#include <string>
#include <vector>

// The lines, each ended by CR LF.
inline std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
