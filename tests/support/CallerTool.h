#pragma once
// A transfer tool (sz, rz) run on the caller's side of the door's line. On
// a telnet line it talks through a small telnet layer of its own, written
// apart from the door's, as a BBS terminal program does: 255 doubled, CR
// stuffed with NUL unless binary mode was agreed, the door's commands
// taken out of what comes in.
#include <cstddef>
#include <string>
#include <vector>

enum class CallerTalk {
  kPlain,         // the tool has the line itself (a pty, a raw socket)
  kTelnetText,    // telnet, binary mode never agreed
  kTelnetBinary,  // telnet, binary mode agreed both ways beforehand
};

// Runs argv in dir against the caller's end fd of the line and waits for
// it (killed after timeoutSec); returns its exit code, or -1. With
// hangUpAfter, the tool is killed once it has sent that many bytes and
// kCallerHungUp returned: the test then hangs up (telnet lines only).
// With heard, what the door sent is added to it (telnet lines only): the
// door's first words after the transfer can come while the tool still runs.
constexpr int kCallerHungUp = -2;
int RunCallerTool(int fd, CallerTalk talk, const std::string& dir,
                  const std::vector<std::string>& argv, int timeoutSec = 60,
                  std::size_t hangUpAfter = 0, std::string* heard = nullptr);
