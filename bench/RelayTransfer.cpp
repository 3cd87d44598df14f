// A ZMODEM upload through the real door: the caller's sz sends FILE to the
// door's rz over a loopback line, telnet (the door relays, binary mode
// agreed as a BBS terminal program asks for it) or raw (rz has the socket).
// Prints the seconds from sz's start to its end.
// Usage: corvane_relay_transfer telnet|raw DOOR DOOR-DIR CALLER-DIR FILE
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DoorRig.h"
#include "support/CallerTool.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "relay_transfer: %s\n", why.c_str());
  std::exit(1);
}

// Reads the line and the console (dropped) until text came on the line.
void WaitFor(int line, int console, const std::string& text, double within, std::string* seen) {
  const double by = Now() + within;
  while (seen->find(text) == std::string::npos) {
    if (Now() > by) Fail("never saw \"" + text + "\"");
    pollfd p[2] = {{line, POLLIN, 0}, {console, POLLIN, 0}};
    if (poll(p, 2, 50) <= 0) continue;
    char buf[65536];
    if (p[1].revents & POLLIN) (void)!read(console, buf, sizeof buf);
    if (p[0].revents & POLLIN) {
      ssize_t got = read(line, buf, sizeof buf);
      if (got <= 0) Fail("the door hung up");
      seen->append(buf, static_cast<std::size_t>(got));
    }
  }
  seen->erase(0, seen->find(text) + text.size());
}

void Press(int line, const std::string& keys) {
  if (write(line, keys.data(), keys.size()) < 0) Fail("cannot send to the door");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) Fail("usage: corvane_relay_transfer telnet|raw DOOR DOOR-DIR CALLER-DIR FILE");
  const bool telnet = std::string(argv[1]) == "telnet";
  const std::string door = argv[2], doorDir = argv[3], callerDir = argv[4], file = argv[5];
  const int port = AddListenLine(doorDir);
  if (port < 0) Fail("cannot add the line to " + doorDir + "/Machine.cfg");
  if (!telnet) {
    // The same line without telnet.
    std::ifstream in(doorDir + "/Machine.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = text.rfind("listen 127.0.0.1:");
    text.insert(text.find('\n', at), " raw");
    std::ofstream(doorDir + "/Machine.cfg") << text;
  }
  pid_t pid = -1;
  const int console = StartDoorOnPty(door, doorDir, &pid);
  if (console < 0) Fail("cannot start the door on a pty");
  int line = -1;
  for (double by = Now() + 20; line < 0 && Now() < by; usleep(20000)) line = ConnectLoopback(port);
  if (line < 0) Fail("the door never answered");

  std::string seen;
  WaitFor(line, console, "to continue !", 20, &seen);
  if (telnet) {
    Press(line, std::string("\xFF\xFB\x00\xFF\xFD\x00", 6));
    WaitFor(line, console, std::string("\xFF\xFB\x00", 3), 20, &seen);
  }
  usleep(300000);
  Press(line, "\r");
  WaitFor(line, console, "Press Key, <", 20, &seen);
  usleep(300000);
  Press(line, "B");
  WaitFor(line, console, "Bimenu !", 20, &seen);
  usleep(300000);

  const double start = Now();
  int code = RunCallerTool(line, telnet ? CallerTalk::kTelnetBinary : CallerTalk::kPlain, callerDir,
                           {"sz", "-q", file}, 300);
  const double seconds = Now() - start;
  if (code != 0) Fail("sz ended with " + std::to_string(code));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::printf("%.4f\n", seconds);
  return 0;
}
