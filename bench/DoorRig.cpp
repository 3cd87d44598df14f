/*
 * Sets up both ends a benchmark talks to: the door process on a pseudo-terminal and a TCP
 * connection to the port it listens on. AddListenLine has to come before StartDoorOnPty, so that
 * the port is in Machine.cfg when the door starts. ConnectLoopback fails until the door listens,
 * so callers repeat it; the descriptor it returns is theirs to close.
 */
#include "DoorRig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0) return -1;
  socklen_t n = sizeof a;
  // Port 0 lets the kernel choose, and getsockname reads the choice back.
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0;
  close(s);
  return ok ? ntohs(a.sin_port) : -1;
}

int ConnectLoopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  close(s);
  return -1;
}

int AddListenLine(const std::string& doorDir) {
  const int port = FreeLoopbackPort();
  if (port < 0) return -1;
  FILE* f = std::fopen((doorDir + "/Machine.cfg").c_str(), "a");
  if (f == nullptr) return -1;
  std::fprintf(f, "com1 = listen 127.0.0.1:%d\n", port);
  return std::fclose(f) == 0 ? port : -1;
}

int StartDoorOnPty(const std::string& door, const std::string& doorDir, pid_t* pid) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string slaveName = ptsname(master);
  *pid = fork();
  if (*pid < 0) return -1;
  if (*pid == 0) {
    // A new session has no controlling terminal, so the pty opened next can become the door's.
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
    // After the chdir a relative door path is resolved from doorDir; a failed exec shows only as
    // exit status 127.
    execl(door.c_str(), door.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return master;
}
