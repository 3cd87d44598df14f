#pragma once
// The door information files of the tests' two callers, line n at index
// n - 1, and a copy with some lines changed: a test names only the lines it
// is about.
#include <string>
#include <utility>
#include <vector>

// The rig's caller (HostDoor's, and the menu scenarios'): JOHN CALLER on
// port 1 at 9600, 60 minutes, security 20, 5 uploads, 1 download, 10
// downloads a day, none today, the byte and kilobyte counters at 0.
inline const std::vector<std::string> kRigCaller = {
    "7",    "JOHN CALLER", "x", "John", "9600", "1", "60",   "x",    "x",    "TRUE",
    "20",   "5",           "1", "x",    "x",    "x", "TRUE", "TRUE", "TRUE", "9600",
    "TRUE", "x",           "x", "x",    "10",   "0", "0",    "0",    "0",    "0"};

// Ann Example on port 1 at 9600: 60 minutes, security 20, 10 uploads, 2
// downloads, 10 downloads a day, none today, 500,000 bytes a day allowed,
// none used, 100 and 50 kilobytes up and down: plenty left, a good ratio.
inline const std::vector<std::string> kAnn = {
    "7",    "Ann Example", "Town",   "Ann",  "9600", "1", "60", "",
    "",     "FALSE",       "20",     "10",   "2",    "",  "",   "",
    "TRUE", "TRUE",        "TRUE",   "9600", "TRUE", "",  "",   "",
    "10",   "0",           "500000", "0",    "100",  "50"};

// LINES with line NUMBER (from 1) made TEXT for each change; a line past
// the end is added, with empty lines before it.
inline std::vector<std::string> Changed(std::vector<std::string> lines,
                                        const std::vector<std::pair<int, std::string>>& changes) {
  for (const auto& [number, text] : changes) {
    if (lines.size() < static_cast<std::size_t>(number)) lines.resize(number);
    lines[number - 1] = text;
  }
  return lines;
}
