#pragma once
// The real corvane binary started by hand, without HostDoor's BBS tree:
// in a directory the test chose, its caller a socket of its own as
// descriptor 3 (Machine.cfg's com1 = fd 3), stdin and stdout on /dev/null
// and stderr into a file of the test's, optionally on the machine of a
// network namespace. It is killed and reaped however the test ends.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "support/Exec.h"
#include "support/HostDoor.h"

struct HandStartedDoor {
  pid_t pid = -1;
  int caller = -1;
  std::string errors;
  std::string heard;

  // netns, such as /run/netns/NAME, is the machine the door runs on; empty
  // for the test's own.
  HandStartedDoor(const std::string& dir, const std::string& errorFile,
                  const std::string& netns = "")
      : errors(errorFile) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    caller = pair[0];
    pid = fork();
    if (pid == 0) {
      if (!netns.empty()) {
        int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(122);
      }
      if (chdir(dir.c_str()) != 0) _exit(120);
      int null = open("/dev/null", O_RDWR);
      int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      dup2(pair[1], 3);
      ExecOrExit({CORVANE_BINARY}, 121);
    }
    close(pair[1]);
  }
  HandStartedDoor(const HandStartedDoor&) = delete;
  HandStartedDoor& operator=(const HandStartedDoor&) = delete;
  ~HandStartedDoor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(caller);
  }
  // Reads the caller's side until text came, the door hung up or the time
  // is up.
  bool Hears(const std::string& text, int timeoutMs = HostDoor::kPatienceMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (heard.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      char buffer[4096];
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) break;
      heard.append(buffer, static_cast<std::size_t>(n));
    }
    return heard.find(text) != std::string::npos;
  }
  // The door's exit code (128 + the signal that ended it), or -1 when it
  // has not ended within 20 seconds.
  int Wait() {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }
};
