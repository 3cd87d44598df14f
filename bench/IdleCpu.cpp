// Measures the CPU time the door uses while it waits at the Enter prompt.
// It runs the real door on a pty as the sysop's console (and, with --caller,
// with a caller connected over a loopback line that stays silent), waits
// until the prompt is on the screen, then reads the door's CPU clock at the
// start and the end of a quiet window and prints the figure per minute.
//
// Usage: corvane_idle_cpu [--caller] [--seconds N] DOOR-BINARY DOOR-DIR
// DOOR-DIR is a prepared door directory (Machine.cfg, Corvane.cfg, the door
// information file); with --caller a "com1 = listen" line is added to its
// Machine.cfg on a free loopback port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kGoalPerMinute = 0.05;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "idle_cpu: %s\n", why.c_str());
  std::exit(2);
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double CpuSeconds(pid_t pid) {
  clockid_t clock;
  if (clock_getcpuclockid(pid, &clock) != 0) Fail("cannot read the door's CPU clock");
  timespec t{};
  if (clock_gettime(clock, &t) != 0) Fail("cannot read the door's CPU clock");
  return t.tv_sec + t.tv_nsec / 1e9;
}

int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("no loopback port");
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

int ConnectLoopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  close(s);
  return -1;
}

// Reads whatever is there from fd into seen (kept short), without blocking
// longer than ms.
void Drain(int fd, int ms, std::string* seen) {
  if (fd < 0) return;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char buf[4096];
  ssize_t got = read(fd, buf, sizeof buf);
  if (got > 0 && seen != nullptr) {
    seen->append(buf, static_cast<std::size_t>(got));
    if (seen->size() > 65536) seen->erase(0, seen->size() - 4096);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool caller = false;
  double seconds = 10;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    std::string opt = argv[arg];
    if (opt == "--caller") {
      caller = true;
    } else if (opt == "--seconds" && arg + 1 < argc) {
      seconds = std::atof(argv[++arg]);
    } else {
      Fail("unknown option " + opt);
    }
  }
  if (argc - arg != 2 || seconds <= 0) {
    Fail("usage: corvane_idle_cpu [--caller] [--seconds N] DOOR-BINARY DOOR-DIR");
  }
  const std::string door = argv[arg];
  const std::string doorDir = argv[arg + 1];

  int port = 0;
  if (caller) {
    port = FreeLoopbackPort();
    std::string cfg = doorDir + "/Machine.cfg";
    FILE* f = std::fopen(cfg.c_str(), "a");
    if (f == nullptr) Fail("cannot add the line to " + cfg);
    std::fprintf(f, "com1 = listen 127.0.0.1:%d\n", port);
    std::fclose(f);
  }

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) Fail("no pty");
  const std::string slaveName = ptsname(master);

  pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(127);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    if (chdir(doorDir.c_str()) != 0) _exit(127);
    execl(door.c_str(), door.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // The door answers the line only after it has opened its port; keep
  // trying until it listens.
  int line = -1;
  std::string screen;
  const double startBy = Now() + 20;
  if (caller) {
    while (line < 0 && Now() < startBy) {
      Drain(master, 20, &screen);
      line = ConnectLoopback(port);
    }
    if (line < 0) Fail("the door never answered on 127.0.0.1:" + std::to_string(port));
  }

  std::string callerSees;
  while (screen.find("<Enter>") == std::string::npos && Now() < startBy) {
    Drain(master, 20, &screen);
    Drain(line, 0, &callerSees);
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) Fail("the door ended before its Enter prompt:\n" + screen);
  }
  if (screen.find("<Enter>") == std::string::npos) Fail("no Enter prompt within 20 s:\n" + screen);
  if (caller && callerSees.find("<Enter>") == std::string::npos) {
    // The caller's copy may still be on its way.
    for (int i = 0; i < 50 && callerSees.find("<Enter>") == std::string::npos; ++i) {
      Drain(line, 20, &callerSees);
    }
    if (callerSees.find("<Enter>") == std::string::npos) Fail("the caller never saw the Enter prompt");
  }

  // Let the last screen bytes settle, then measure a quiet window.
  const double settleUntil = Now() + 0.5;
  while (Now() < settleUntil) {
    Drain(master, 10, nullptr);
    Drain(line, 0, nullptr);
  }
  const double cpu0 = CpuSeconds(pid);
  const double wall0 = Now();
  while (Now() - wall0 < seconds) {
    Drain(master, 50, nullptr);
    Drain(line, 0, nullptr);
  }
  const double cpu1 = CpuSeconds(pid);
  const double wall1 = Now();

  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) Fail("the door ended during the window");
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  if (line >= 0) close(line);
  close(master);

  const double perMinute = (cpu1 - cpu0) * 60.0 / (wall1 - wall0);
  std::printf("idle at the Enter prompt, %s: %.4f CPU s per minute (window %.1f s; goal <= %.2f s, %.2fx of the goal) ",
              caller ? "caller on a loopback line" : "local session", perMinute, wall1 - wall0,
              kGoalPerMinute, perMinute / kGoalPerMinute);
  if (perMinute <= kGoalPerMinute) {
    std::printf("ok\n");
  } else {
    std::printf("goal missed by %.4f s\n", perMinute - kGoalPerMinute);
  }
  return 0;
}
