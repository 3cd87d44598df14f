#include "platform/host/TelnetRelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <algorithm>
#include <string>

#include "platform/Process.h"
#include "platform/ProgramGroup.h"
#include "platform/hardware/LineStall.h"
#include "platform/host/LineBuffers.h"

namespace {

// Each way holds at most this much: what does not fit waits in the
// kernel's buffers, and the sender with it.
constexpr std::size_t kRelayLimit = std::size_t{64} * 1024;
constexpr int kFinalFlushMs = 5000;

// Bytes on their way to one descriptor.
struct Pending {
  std::string bytes;
  std::size_t pos = 0;
  uint64_t sent = 0;  // written so far, all told
  std::size_t size() const { return bytes.size() - pos; }
  std::size_t room() const { return size() >= kRelayLimit ? 0 : kRelayLimit - size(); }
  // Writes what the descriptor takes; false when it is gone.
  bool WriteTo(int fd) {
    while (size() > 0) {
      ssize_t n = send(fd, bytes.data() + pos, size(), MSG_NOSIGNAL);
      if (n > 0) {
        pos += static_cast<std::size_t>(n);
        sent += static_cast<uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;
    }
    bytes.clear();
    pos = 0;
    return true;
  }
  // What was written is dropped from the front now and then, so the
  // string holds little more than what is pending.
  void Compact() {
    if (pos >= kRelayLimit) {
      bytes.erase(0, pos);
      pos = 0;
    }
  }
};

// Reads at most max bytes; 0 at end of file or error, -1 when nothing is there.
ssize_t ReadSome(int fd, char* buffer, std::size_t max) {
  for (;;) {
    ssize_t n = read(fd, buffer, max);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return 0;
  }
}

}  // namespace

bool RelayTelnet(int socketFd, int programFd, ProgramGroup& program, Telnet& telnet) {
  Pending toProgram, toCaller;
  static char buffer[kRelayLimit];
  bool callerOpen = true;
  bool programOpen = true;  // its end still delivers output
  bool callerGone = false;
  LineStall stall;  // the caller takes nothing of what waits for him

  for (;;) {
    pollfd fds[4];
    int socketAt = -1, programAt = -1, count = 0;
    if (callerOpen) {
      short events = 0;
      // The caller's bytes wait while the program has not taken the last
      // ones, or while answers to them would not fit.
      if (toProgram.size() == 0 && toCaller.room() > kTelnetReplyCarry) events |= POLLIN;
      if (toCaller.size() > 0) events |= POLLOUT;
      socketAt = count;
      fds[count++] = pollfd{socketFd, events, 0};
    }
    if (programFd >= 0 && (programOpen || toProgram.size() > 0)) {
      short events = 0;
      if (programOpen && toCaller.room() >= 2) events |= POLLIN;
      if (toProgram.size() > 0) events |= POLLOUT;
      programAt = count;
      fds[count++] = pollfd{programFd, events, 0};
    }
    const int endedAt = program.EndedFd() >= 0 ? count : -1;
    if (endedAt >= 0) fds[count++] = pollfd{program.EndedFd(), POLLIN, 0};
    if (HangUpWakeFd() >= 0) fds[count++] = pollfd{HangUpWakeFd(), POLLIN, 0};
    int timeout = program.TimeoutMs(ProgramGroup::NowUs());
    if (endedAt < 0) timeout = std::min(timeout, 50);

    int rc = poll(fds, count, timeout);
    if (rc < 0 && errno != EINTR) break;

    const uint64_t sentBefore = toCaller.sent;
    if (socketAt >= 0 && rc > 0) {
      short got = fds[socketAt].revents;
      if ((got & (POLLIN | POLLHUP | POLLERR)) && toCaller.room() > kTelnetReplyCarry) {
        ssize_t n = ReadSome(socketFd, buffer, toCaller.room() - kTelnetReplyCarry);
        if (n == 0) {
          callerOpen = false;
        } else if (n > 0) {
          telnet.Decode(buffer, static_cast<std::size_t>(n), &toProgram.bytes, &toCaller.bytes,
                        true);
        }
      }
      if (callerOpen && (got & POLLOUT) && !toCaller.WriteTo(socketFd)) callerOpen = false;
    }
    if (programAt >= 0 && rc > 0) {
      short got = fds[programAt].revents;
      if (programOpen && (got & (POLLIN | POLLHUP | POLLERR)) && toCaller.room() >= 2) {
        ssize_t n = ReadSome(programFd, buffer, toCaller.room() / 2);
        if (n == 0) {
          programOpen = false;
        } else if (n > 0) {
          telnet.Encode(buffer, static_cast<std::size_t>(n), &toCaller.bytes);
        }
      }
      // A program that closed its input takes nothing more.
      if ((got & POLLOUT) && !toProgram.WriteTo(programFd)) toProgram = Pending{};
      if ((got & (POLLHUP | POLLERR)) && !programOpen) toProgram = Pending{};
    }
    // What the program wrote goes out at once, not only when the socket
    // was polled for room.
    if (callerOpen && toCaller.size() > 0 && !toCaller.WriteTo(socketFd)) callerOpen = false;
    if (programFd >= 0 && toProgram.size() > 0 && !toProgram.WriteTo(programFd))
      toProgram = Pending{};
    toCaller.Compact();
    toProgram.Compact();

    const int64_t now = ProgramGroup::NowUs();
    if (!callerOpen && !callerGone) {
      // The program sees its line close: end of file, and EPIPE on writes.
      callerGone = true;
      program.CallGone(now);
      if (programFd >= 0) close(programFd);
      programFd = -1;
    }
    // Three minutes in which the caller took none of what waits for him:
    // the program is ended as at a hang-up, and what waits is dropped; the
    // door goes on as after any transfer.
    if (callerOpen && toCaller.size() > 0 && toCaller.sent == sentBefore) {
      stall.Waiting(now);
    } else {
      stall.Moving();
    }
    if (stall.IsWaiting() && stall.GivenUp(now) && !program.Ending()) {
      toCaller = Pending{};
      program.EndNow(now);
    }
    if (program.Ended()) break;
    program.Watch(now);
  }
  // A relay that failed still leaves no program behind.
  while (!program.Ended()) {
    program.EndNow(ProgramGroup::NowUs());
    program.Watch(ProgramGroup::NowUs());
    usleep(10000);
  }

  // The program's last bytes (a closing "OO") are still on their way.
  if (programFd >= 0) {
    for (;;) {
      ssize_t n = ReadSome(programFd, buffer, sizeof buffer / 2);
      if (n <= 0) break;
      telnet.Encode(buffer, static_cast<std::size_t>(n), &toCaller.bytes);
      if (callerOpen && !toCaller.WriteTo(socketFd)) callerOpen = false;
    }
    close(programFd);
  }
  int64_t deadline = MonotonicMicros() + int64_t(kFinalFlushMs) * 1000;
  while (callerOpen && toCaller.size() > 0) {
    if (!toCaller.WriteTo(socketFd)) {
      callerOpen = false;
      break;
    }
    int64_t left = (deadline - MonotonicMicros()) / 1000;
    if (toCaller.size() == 0 || left <= 0) break;
    pollfd p{socketFd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  return callerOpen;
}
