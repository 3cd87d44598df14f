/*
 * Runs a program in a forked child with the line as its standard input and output. On a telnet
 * line the child gets one end of a socket pair instead, and the parent's loop carries bytes
 * between the other end and fd, through CallerTelnet in both directions. The loop ends when the
 * tool exits, the deadline passes or enough bytes were sent; both early ends kill the child and
 * reap it.
 */
#include "support/CallerTool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/Exec.h"

namespace {

// The steady clock is not moved when the system time is set, so a deadline taken from it holds.
long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Both ends are sockets: a peer that is gone is an error, not a signal.
bool WriteAll(int fd, const std::string& bytes) {
  // send may accept only part of the bytes, so the rest is offered again from done on.
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The caller's telnet layer: what the tool sends, and what the door sent.
class CallerTelnet {
 public:
  explicit CallerTelnet(bool binary) : binary_(binary) {}
  // In text mode the bytes 13, 255 leave as 13, 0, 255, 255.
  std::string Out(const char* p, std::size_t n) const {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(p[i]);
      if (static_cast<unsigned char>(p[i]) == 255) out.push_back(p[i]);
      if (p[i] == '\r' && !binary_) out.push_back('\0');
    }
    return out;
  }
  // state_ outlives the call, so a command split between two reads is still recognised: 255 may
  // end one buffer and the byte that explains it begin the next.
  std::string In(const char* p, std::size_t n) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(p[i]);
      switch (state_) {
        case kCr:
          state_ = kData;
          // Only a NUL is dropped after CR. Another byte falls through and is treated as data, so
          // a 255 there still starts a command.
          if (c == 0) break;
          [[fallthrough]];
        case kData:
          if (c == 255) {
            state_ = kIac;
          } else {
            data.push_back(static_cast<char>(c));
            if (c == '\r' && !binary_) state_ = kCr;
          }
          break;
        case kIac:
          if (c == 255) {
            data.push_back(static_cast<char>(c));
            state_ = kData;
          } else {
            // 251 to 254 are followed by one option byte, 250 opens a block that runs to 255 240,
            // and the rest are complete already.
            state_ = c >= 251 ? kOption : c == 250 ? kSub : kData;
          }
          break;
        case kOption: state_ = kData; break;
        case kSub:
          if (c == 255) state_ = kSubIac;
          break;
        case kSubIac: state_ = c == 240 ? kData : kSub; break;
      }
    }
    return data;
  }

 private:
  enum State { kData, kCr, kIac, kOption, kSub, kSubIac };
  bool binary_;
  State state_ = kData;
};

[[noreturn]] void Exec(int io, const std::string& dir, const std::vector<std::string>& argv) {
  // The codes 120 and 121 reach the caller as the tool's exit code, telling a bad directory from a
  // program that could not start.
  if (chdir(dir.c_str()) != 0) _exit(120);
  dup2(io, 0);
  dup2(io, 1);
  ExecOrExit(argv, 121);
}

}  // namespace

int RunCallerTool(int fd, CallerTalk talk, const std::string& dir,
                  const std::vector<std::string>& argv, int timeoutSec, std::size_t hangUpAfter,
                  std::string* heard) {
  int pair[2] = {-1, -1};
  if (talk != CallerTalk::kPlain && socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  pid_t tool = fork();
  if (tool == 0) {
    // If the child kept the parent's end, it would not see end of file when the parent closes it.
    if (pair[1] >= 0) close(pair[1]);
    Exec(talk == CallerTalk::kPlain ? fd : pair[0], dir, argv);
  }
  if (pair[0] >= 0) close(pair[0]);
  CallerTelnet telnet(talk == CallerTalk::kTelnetBinary);
  const long deadline = NowMs() + timeoutSec * 1000L;
  int status = 0;
  bool ended = false;
  char buffer[16384];
  std::size_t sent = 0;
  while (!ended) {
    // Counts the tool's own bytes, before telnet doubling, and may be passed by up to one buffer.
    // On a plain line sent stays 0, so this is never taken.
    if (hangUpAfter > 0 && sent >= hangUpAfter) {
      kill(tool, SIGKILL);
      waitpid(tool, &status, 0);
      close(pair[1]);
      return kCallerHungUp;
    }
    if (NowMs() > deadline) {
      kill(tool, SIGKILL);
      waitpid(tool, &status, 0);
      if (pair[1] >= 0) close(pair[1]);
      return -1;
    }
    if (pair[1] >= 0) {
      pollfd p[2] = {{fd, POLLIN, 0}, {pair[1], POLLIN, 0}};
      // Waits at most 20 ms, so a silent line does not keep the loop from noticing the deadline or
      // the tool's end.
      poll(p, 2, 20);
      if (p[0].revents & POLLIN) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
          const std::string data = telnet.In(buffer, static_cast<std::size_t>(n));
          if (heard) *heard += data;
          WriteAll(pair[1], data);
        }
      }
      if (p[1].revents & POLLIN) {
        ssize_t n = read(pair[1], buffer, sizeof buffer);
        if (n > 0) WriteAll(fd, telnet.Out(buffer, static_cast<std::size_t>(n)));
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
    } else {
      usleep(20000);
    }
    ended = waitpid(tool, &status, WNOHANG) == tool;
  }
  if (pair[1] >= 0) {
    // What the tool wrote last still goes to the door.
    for (ssize_t n; (n = recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      WriteAll(fd, telnet.Out(buffer, static_cast<std::size_t>(n)));
    }
    close(pair[1]);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
