// Times the listing of a large area as a caller on a loopback telnet line
// sees it, against the same file sent over loopback by a plain sender.
//
//   corvane_caller_stream door DOOR-BINARY DOOR-DIR
//     runs the real door on a pty (its console, read and dropped) with a
//     "com1 = listen" line added to DOOR-DIR/Machine.cfg, calls it, goes to
//     the file menu and lists the current area, pressing Enter at every page
//     prompt. Prints "SECONDS BYTES PAGES ..." for the listing alone: from
//     the list key to the Enter prompt after the last line; the last field
//     is the door's CPU seconds (user and system) for its whole session. With
//     CALLER_STREAM_CAPTURE=FILE set, everything the caller received is
//     written to FILE and the console's screen to FILE.console, to compare
//     two builds' sessions byte for byte, and FILE.index gets a line for
//     every key pressed (a key pressed again is not counted): the bytes
//     received until then from the line and from the console. The paged
//     reference (bench/PagedReference.c) serves such a session again.
//   corvane_caller_stream reference SENDER...
//     listens on a loopback port, runs SENDER with @PORT@ replaced by that
//     port, reads until the sender closes and prints "SECONDS BYTES CPU",
//     CPU being the sender's CPU seconds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DoorRig.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "caller_stream: %s\n", why.c_str());
  std::exit(2);
}

// The CPU time, user and system, of a child that has ended.
double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int ListenLoopback(int* port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) {
    Fail("no loopback port");
  }
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return s;
}

// The caller's side of the line: what came since the last key (kept short,
// prompts are looked for in its tail) and how much came in all.
struct Caller {
  int line = -1;
  int console = -1;
  std::string tail;
  long long bytes = 0;
  bool closed = false;
  FILE* lineCopy = nullptr;  // CALLER_STREAM_CAPTURE: the whole session as received
  FILE* consoleCopy = nullptr;
  FILE* index = nullptr;
  long long consoleBytes = 0;

  // Waits up to ms for either side and reads what is there; the console is
  // read and dropped so the door never blocks on it.
  void Pump(int ms) {
    pollfd p[2] = {{line, POLLIN, 0}, {console, POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return;
    static char buf[65536];
    if (p[1].revents & (POLLIN | POLLHUP)) {
      ssize_t got = read(console, buf, sizeof buf);
      if (got <= 0) {
        console = -1;
      } else {
        consoleBytes += got;
        if (consoleCopy) std::fwrite(buf, 1, static_cast<std::size_t>(got), consoleCopy);
      }
    }
    if (p[0].revents & (POLLIN | POLLHUP)) {
      ssize_t got = read(line, buf, sizeof buf);
      if (got <= 0) {
        closed = true;
        line = -1;
        return;
      }
      bytes += got;
      if (lineCopy) std::fwrite(buf, 1, static_cast<std::size_t>(got), lineCopy);
      tail.append(buf, static_cast<std::size_t>(got));
      if (tail.size() > 8192) tail.erase(0, tail.size() - 512);
    }
  }

  void Press(const char* keys) {
    if (write(line, keys, std::strlen(keys)) < 0) Fail("cannot press a key");
  }

  // Presses keys once text shows, then waits for the door's next words,
  // pressing again when the door stays quiet (a key that came before the
  // door emptied its receive buffer is gone). Returns the retries.
  // With end, the prompt is whole once end follows text.
  int Answer(const std::string& text, const char* keys, double within, int quietMs = 300,
             const std::string& end = "") {
    const double by = Now() + within;
    for (;;) {
      const std::size_t at = tail.find(text);
      if (at != std::string::npos && (end.empty() || tail.find(end, at) != std::string::npos))
        break;
      if (closed || Now() > by)
        Fail("never saw \"" + text + "\"; last seen:\n" +
             tail.substr(tail.size() > 400 ? tail.size() - 400 : 0));
      Pump(50);
    }
    tail.clear();
    Press(keys);
    if (index) std::fprintf(index, "%lld %lld\n", bytes, consoleBytes);
    int retries = 0;
    for (;;) {
      const long long before = bytes;
      const double quietUntil = Now() + quietMs / 1000.0;
      while (bytes == before && !closed && Now() < quietUntil) Pump(quietMs);
      if (bytes != before || closed) return retries;
      Press(keys);
      ++retries;
    }
  }
};

int RunDoor(const std::string& door, const std::string& doorDir) {
  const int port = AddListenLine(doorDir);
  if (port < 0) Fail("cannot add the line to " + doorDir + "/Machine.cfg");
  pid_t pid = -1;
  const int master = StartDoorOnPty(door, doorDir, &pid);
  if (master < 0) Fail("cannot start the door on a pty");

  Caller caller;
  caller.console = master;
  if (const char* capture = std::getenv("CALLER_STREAM_CAPTURE")) {
    caller.lineCopy = std::fopen(capture, "wb");
    caller.consoleCopy = std::fopen((std::string(capture) + ".console").c_str(), "wb");
    caller.index = std::fopen((std::string(capture) + ".index").c_str(), "w");
    if (!caller.lineCopy || !caller.consoleCopy || !caller.index)
      Fail(std::string("cannot write ") + capture);
  }
  const double startBy = Now() + 20;
  while (caller.line < 0 && Now() < startBy) {
    caller.Pump(20);
    caller.line = ConnectLoopback(port);
  }
  if (caller.line < 0) Fail("the door never answered on 127.0.0.1:" + std::to_string(port));

  caller.Answer("to continue !", "\r", 20);
  caller.Answer("Press Key, <", "L", 20, 300, ">... ");
  caller.Answer("Press Key <", "S", 20, 300, ">... ");
  // The listing: from the list key to the Enter prompt after its last line.
  const double start = Now();
  const long long bytesBefore = caller.bytes;
  long pages = 0;
  int retries = 0;
  double slowest = 0;
  long slowPages = 0;
  double quietSince = Now();
  // The tail is looked at before waiting for more: the read that saw the
  // door answer a page key may already hold the whole next page and its
  // prompt, and the door sends nothing more until that prompt is answered.
  for (;;) {
    if (caller.tail.find("to quit the listing !") == std::string::npos &&
        caller.tail.find("to continue !") == std::string::npos) {
      const long long seen = caller.bytes;
      caller.Pump(1000);
      if (caller.bytes != seen) quietSince = Now();
    }
    if (Now() - quietSince > 10)
      Fail("the listing stalled; last seen:\n" +
           caller.tail.substr(caller.tail.size() > 600 ? caller.tail.size() - 600 : 0));
    if (caller.closed)
      Fail("the door hung up during the listing; last seen:\n" +
           caller.tail.substr(caller.tail.size() > 600 ? caller.tail.size() - 600 : 0));
    if (caller.tail.find("to quit the listing !") != std::string::npos) {
      const double asked = Now();
      retries += caller.Answer("to quit the listing !", "\r", 1, 100);
      const double answered = Now() - asked;
      if (answered > slowest) slowest = answered;
      if (answered > 0.005) ++slowPages;
      ++pages;
      quietSince = Now();
    } else if (caller.tail.find("to continue !") != std::string::npos) {
      break;
    }
  }
  const double seconds = Now() - start;
  const long long bytes = caller.bytes - bytesBefore;
  caller.Answer("to continue !", "\r", 20);
  caller.Answer("Press Key <", "R", 20, 300, ">... ");
  caller.Answer("Press Key, <", "Q", 20, 300, ">... ");
  int status = 0;
  rusage usage{};
  const double endBy = Now() + 20;
  while (wait4(pid, &status, WNOHANG, &usage) != pid) {
    if (Now() > endBy) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      Fail("the door did not end after Q");
    }
    caller.Pump(20);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the door ended with a failure");
  // What is still on the console after the door ended belongs to the session too.
  while (caller.consoleCopy && caller.console >= 0) {
    pollfd p{caller.console, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) break;
    caller.Pump(0);
  }
  if (caller.lineCopy) std::fclose(caller.lineCopy);
  if (caller.consoleCopy) std::fclose(caller.consoleCopy);
  if (caller.index) std::fclose(caller.index);
  std::printf("%.6f %lld %ld %d %.6f %ld %.6f\n", seconds, bytes, pages, retries, slowest,
              slowPages, CpuSeconds(usage));
  return 0;
}

int RunReference(char** sender) {
  int port = 0;
  const int listener = ListenLoopback(&port);
  std::vector<std::string> args;
  for (char** a = sender; *a != nullptr; ++a) {
    std::string arg = *a;
    const std::size_t at = arg.find("@PORT@");
    if (at != std::string::npos) arg.replace(at, 6, std::to_string(port));
    args.push_back(arg);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const double start = Now();
  pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    close(listener);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const int s = accept(listener, nullptr, nullptr);
  if (s < 0) Fail("the sender never called");
  static char buf[65536];
  long long bytes = 0;
  for (;;) {
    ssize_t got = read(s, buf, sizeof buf);
    if (got <= 0) break;
    bytes += got;
  }
  const double seconds = Now() - start;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the sender failed");
  std::printf("%.6f %lld %.6f\n", seconds, bytes, CpuSeconds(usage));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "door" && argc == 4) return RunDoor(argv[2], argv[3]);
  if (what == "reference" && argc >= 3) return RunReference(argv + 2);
  Fail("usage: corvane_caller_stream door DOOR-BINARY DOOR-DIR | reference SENDER...");
}
