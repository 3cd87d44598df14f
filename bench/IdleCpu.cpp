// Measures the CPU time the door uses while it waits at the Enter prompt.
// It runs the real door on a pty as the sysop's console (and, with --caller,
// with a caller connected over a loopback line that stays silent), waits
// until the prompt is on the screen, then reads the door's CPU clock at the
// start and the end of a quiet window and prints the figure per minute.
//
// Usage: corvane_idle_cpu [--caller] [--seconds N] [--goal S] [--raw] DOOR-BINARY DOOR-DIR...
// Each DOOR-DIR is a prepared door directory (Machine.cfg, Corvane.cfg, the
// door information file); with --caller a "com1 = listen" line is added to
// its Machine.cfg on a free loopback port. With several, one door runs in
// each, all at once, and the figure is the CPU of them all together; --goal
// is the goal for that figure (default 0.05 CPU s a minute). The wake-ups
// are the doors' voluntary context switches in the window (each sleep that
// ended is one). With --raw only "CPU-S-PER-MINUTE WAKE-UPS-PER-MINUTE" is
// printed, for the benchmark scripts. DOOR-BINARY may be a reference that
// shows an "<Enter>" prompt on its console and on the caller's line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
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
  std::fprintf(stderr, "idle_cpu: %s\n", why.c_str());
  std::exit(2);
}

double CpuSeconds(pid_t pid) {
  clockid_t clock;
  if (clock_getcpuclockid(pid, &clock) != 0) Fail("cannot read the door's CPU clock");
  timespec t{};
  if (clock_gettime(clock, &t) != 0) Fail("cannot read the door's CPU clock");
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The voluntary context switches of a process so far.
long Wakeups(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (f == nullptr) Fail("cannot read the door's status");
  char text[256];
  long switches = -1;
  while (std::fgets(text, sizeof text, f) != nullptr) {
    if (std::sscanf(text, "voluntary_ctxt_switches: %ld", &switches) == 1) break;
  }
  std::fclose(f);
  if (switches < 0) Fail("no context switches in the door's status");
  return switches;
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

// One door waiting at its Enter prompt, its console and its caller's line.
struct IdleDoor {
  pid_t pid = -1;
  int master = -1;
  int line = -1;

  void Start(const std::string& door, const std::string& doorDir, bool caller) {
    int port = 0;
    if (caller) {
      port = AddListenLine(doorDir);
      if (port < 0) Fail("cannot add the line to " + doorDir + "/Machine.cfg");
    }
    master = StartDoorOnPty(door, doorDir, &pid);
    if (master < 0) Fail("cannot start the door on a pty");

    // The door answers the line only after it has opened its port; keep
    // trying until it listens.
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
      if (waitpid(pid, &status, WNOHANG) == pid)
        Fail("the door ended before its Enter prompt:\n" + screen);
    }
    if (screen.find("<Enter>") == std::string::npos)
      Fail("no Enter prompt within 20 s:\n" + screen);
    if (caller && callerSees.find("<Enter>") == std::string::npos) {
      // The caller's copy may still be on its way.
      for (int i = 0; i < 50 && callerSees.find("<Enter>") == std::string::npos; ++i) {
        Drain(line, 20, &callerSees);
      }
      if (callerSees.find("<Enter>") == std::string::npos)
        Fail("the caller never saw the Enter prompt");
    }
  }

  void Quiet(int ms) {
    Drain(master, ms, nullptr);
    Drain(line, 0, nullptr);
  }

  void Stop() {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) Fail("a door ended during the window");
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    if (line >= 0) close(line);
    close(master);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool caller = false;
  double seconds = 10;
  double goal = 0.05;
  bool raw = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    std::string opt = argv[arg];
    if (opt == "--caller") {
      caller = true;
    } else if (opt == "--seconds" && arg + 1 < argc) {
      seconds = std::atof(argv[++arg]);
    } else if (opt == "--raw") {
      raw = true;
    } else if (opt == "--goal" && arg + 1 < argc) {
      goal = std::atof(argv[++arg]);
    } else {
      Fail("unknown option " + opt);
    }
  }
  if (argc - arg < 2 || seconds <= 0) {
    Fail("usage: corvane_idle_cpu [--caller] [--seconds N] [--goal S] DOOR-BINARY DOOR-DIR...");
  }
  const std::string door = argv[arg];
  std::vector<IdleDoor> doors(static_cast<std::size_t>(argc - arg - 1));
  for (std::size_t i = 0; i < doors.size(); ++i) doors[i].Start(door, argv[arg + 1 + i], caller);

  // Let the last screen bytes settle, then measure a quiet window.
  const int slice = doors.size() > 1 ? 1 : 10;
  const double settleUntil = Now() + 0.5;
  while (Now() < settleUntil) {
    for (IdleDoor& d : doors) d.Quiet(slice);
  }
  double cpu0 = 0;
  long wakeups0 = 0;
  for (IdleDoor& d : doors) {
    cpu0 += CpuSeconds(d.pid);
    wakeups0 += Wakeups(d.pid);
  }
  const double wall0 = Now();
  while (Now() - wall0 < seconds) {
    for (IdleDoor& d : doors) d.Quiet(doors.size() > 1 ? 2 : 50);
  }
  double cpu1 = 0;
  long wakeups1 = 0;
  for (IdleDoor& d : doors) {
    cpu1 += CpuSeconds(d.pid);
    wakeups1 += Wakeups(d.pid);
  }
  const double wall1 = Now();
  for (IdleDoor& d : doors) d.Stop();

  const double perMinute = (cpu1 - cpu0) * 60.0 / (wall1 - wall0);
  const double wakeupsPerMinute = static_cast<double>(wakeups1 - wakeups0) * 60.0 / (wall1 - wall0);
  if (raw) {
    std::printf("%.6f %.1f\n", perMinute, wakeupsPerMinute);
    return 0;
  }
  const std::string what = doors.size() > 1 ? std::to_string(doors.size()) + " doors at once" : "";
  std::printf(
      "idle at the Enter prompt, %s%s%s: %.4f CPU s per minute, %.0f wake-ups a minute (window "
      "%.1f s; goal <= %.2f s, %.2fx of the goal) ",
      what.c_str(), what.empty() ? "" : ", ",
      caller ? "caller on a loopback line" : "local session", perMinute, wakeupsPerMinute,
      wall1 - wall0, goal, perMinute / goal);
  if (perMinute <= goal) {
    std::printf("ok\n");
  } else {
    std::printf("goal missed by %.4f s\n", perMinute - goal);
  }
  return 0;
}
