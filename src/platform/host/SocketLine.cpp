#include "platform/host/SocketLine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Process.h"
#include "platform/hardware/Uart8250.h"
#include "platform/host/HostMachine.h"
#include "platform/host/TelnetRelay.h"

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kFlushTimeoutMs = 5000;

// The bytes each kind of line sends as they are: every byte on a raw line;
// on a telnet line every byte but IAC, which goes out doubled.
struct PlainBytes {
  uint8_t plain[256];
  constexpr explicit PlainBytes(bool telnet) : plain() {
    for (int b = 0; b < 256; ++b) plain[b] = !(telnet && b == kTelnetIac);
  }
};
constexpr PlainBytes kRawPlain(false);
constexpr PlainBytes kTelnetPlain(true);

struct AddrInfoList {
  addrinfo* list = nullptr;
  ~AddrInfoList() {
    if (list) freeaddrinfo(list);
  }
};

bool Resolve(const std::string& host, int port, bool passive, AddrInfoList* out,
             std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (passive) hints.ai_flags = AI_PASSIVE;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &out->list);
  if (rc != 0) {
    *error = std::string("cannot resolve the address: ") + gai_strerror(rc);
    return false;
  }
  return true;
}

// A blocking connect with a time limit.
int ConnectWithin(const addrinfo* ai, int timeoutMs, int* err) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    *err = errno;
    close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, timeoutMs) != 1) {
    *err = ETIMEDOUT;
    close(fd);
    return -1;
  }
  int soError = 0;
  socklen_t len = sizeof soError;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
  if (soError != 0) {
    *err = soError;
    close(fd);
    return -1;
  }
  return fd;
}

// "127.0.0.1:2323" or "[::1]:2323": where a listening socket is bound.
std::string BoundAddress(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
  char text[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

// A hang-up request (SIGTERM, SIGHUP, SIGINT) while the door waits for a
// caller: there is no call to end, so the door ends at once, its console
// put back first, as the signal would have ended it.
[[noreturn]] void EndOnSignal(int signal) {
  ConsoleRestore();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

// The window matches CanSend: room for a byte, and on a telnet line for
// its double as well.
SocketLine::SocketLine(Kind kind, bool raw) : kind_(kind), raw_(raw) {
  io_.ShowWindow(&window_, raw ? kRawPlain.plain : kTelnetPlain.plain, raw ? 0 : 1);
}

SocketLine::~SocketLine() { Shutdown(); }

std::unique_ptr<SocketLine> SocketLine::Listen(const std::string& host, int port, bool raw,
                                               std::string* error) {
  AddrInfoList addrs;
  if (!Resolve(host, port, true, &addrs, error)) return nullptr;
  int lastErr = 0;
  for (addrinfo* ai = addrs.list; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 1) == 0) {
      std::unique_ptr<SocketLine> line(new SocketLine(Kind::kListen, raw));
      line->listenFd_ = fd;
      return line;
    }
    lastErr = errno;
    close(fd);
  }
  *error = std::string("cannot listen: ") + std::strerror(lastErr);
  return nullptr;
}

std::unique_ptr<SocketLine> SocketLine::Connect(const std::string& host, int port, bool raw,
                                                std::string* error) {
  AddrInfoList addrs;
  if (!Resolve(host, port, false, &addrs, error)) return nullptr;
  int lastErr = 0;
  for (addrinfo* ai = addrs.list; ai; ai = ai->ai_next) {
    int fd = ConnectWithin(ai, kConnectTimeoutMs, &lastErr);
    if (fd < 0) continue;
    std::unique_ptr<SocketLine> line(new SocketLine(Kind::kConnect, raw));
    line->StartCall(fd);
    return line;
  }
  *error = std::string("cannot connect: ") + std::strerror(lastErr);
  return nullptr;
}

std::unique_ptr<SocketLine> SocketLine::Adopt(int fd, bool raw, bool answer) {
  std::unique_ptr<SocketLine> line(new SocketLine(Kind::kAdopted, raw));
  line->answer_ = answer;
  line->savedFlags_ = SetNonBlocking(fd, true);
  line->StartCall(fd);
  return line;
}

int SocketLine::ListeningPort() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return -1;
  }
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

void SocketLine::StartCall(int fd) {
  SetNonBlocking(fd, true);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  io_.Reset(fd);
  hadCall_ = true;
  if (raw_) return;
  Telnet::Role role = kind_ == Kind::kListen || answer_ ? Telnet::Role::kAnswering
                      : kind_ == Kind::kConnect         ? Telnet::Role::kCalling
                                                        : Telnet::Role::kAdopted;
  telnet_.emplace(role);
  io_.AddOutput(telnet_->Opening());
}

// Answering like a modem: the door's open (DTR raised) picks up the call.
void SocketLine::WaitForCaller() {
  // On the sysop's terminal, in raw mode by now, a line feed alone does not
  // go back to the first column.
  std::fprintf(stderr, "corvane: %s waits for a call on %s%s", portName_.c_str(),
               BoundAddress(listenFd_).c_str(), isatty(STDERR_FILENO) ? "\r\n" : "\n");
  for (;;) {
    // The wake descriptor is taken before the request is looked at: a
    // request that comes after the look makes it readable, and one that
    // came before it is seen here, so none is left to an endless wait.
    const int wake = HangUpWakeFd();
    if (HangUpRequested()) EndOnSignal(HangUpSignal());
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake, POLLIN, 0}};
    int rc = poll(p, wake >= 0 ? 2 : 1, -1);
    if (HangUpRequested()) EndOnSignal(HangUpSignal());
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      // The line takes one call: a second caller is refused at once rather
      // than left waiting in the backlog for a door that never answers.
      close(listenFd_);
      listenFd_ = -1;
      StartCall(fd);
      return;
    }
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) return;
  }
}

void SocketLine::EndCall() {
  int fd = io_.fd();
  if (fd < 0) return;
  io_.FlushAll(kFlushTimeoutMs);
  // shutdown ends the call even where the BBS holds another descriptor of it.
  shutdown(fd, SHUT_RDWR);
  if (kind_ == Kind::kAdopted) {
    if (savedFlags_ >= 0) fcntl(fd, F_SETFL, savedFlags_);
  } else {
    close(fd);
  }
  io_.Reset(-1);
}

void SocketLine::ModemControl(uint8_t mcr) {
  bool dtr = (mcr & UART_MCR_DTR) && !(mcr & UART_MCR_LOOP);
  bool raised = dtr && !dtr_;
  bool dropped = !dtr && dtr_;
  dtr_ = dtr;
  if (shut_) return;
  if (raised && kind_ == Kind::kListen && !hadCall_) WaitForCaller();
  if (dropped) EndCall();
}

uint8_t SocketLine::StatusLines() {
  return Connected() ? UART_MSR_DCD | UART_MSR_CTS | UART_MSR_DSR : 0;
}

bool SocketLine::Receive(uint8_t* byte) { return io_.TakeInput(byte); }

// Without a call, what is sent goes nowhere, as with a modem on hook.
bool SocketLine::CanSend() { return !Connected() || io_.OutputRoom() >= (telnet_ ? 2u : 1u); }

void SocketLine::Send(uint8_t byte) {
  if (!Connected()) return;
  io_.AddOutput(byte);
  if (telnet_ && byte == kTelnetIac) io_.AddOutput(byte);
}

// CanSend and Send in one call the UART makes a byte, called here without
// another virtual call.
bool SocketLine::SendIfRoom(uint8_t byte) {
  if (!SocketLine::CanSend()) return false;
  SocketLine::Send(byte);
  return true;
}

void SocketLine::Service(bool wantInput) {
  if (!Connected()) return;
  if (io_.WriteDue()) {
    LineBuffers::Io result = io_.Flush();
    if (result == LineBuffers::Io::kClosed || result == LineBuffers::Io::kError) {
      EndCall();
      return;
    }
  }
  // A caller who has taken nothing for three minutes is gone: the call
  // ends as if he had hung up, and what waits for him is dropped.
  if (io_.Stalled()) {
    io_.DropOutput();
    EndCall();
    return;
  }
  if (io_.HasInput() || !wantInput || !MayRead()) return;
  std::string bytes;
  // Answers to what is read must fit in the output: at most the bytes read
  // plus the two of a command begun in the last read.
  switch (io_.Read(&bytes, telnet_ ? io_.OutputRoom() - kTelnetReplyCarry : 4096)) {
    case LineBuffers::Io::kOk:
      if (telnet_) {
        std::string data, replies;
        telnet_->Decode(bytes, &data, &replies);
        io_.AddInput(data);
        if (!replies.empty()) {
          io_.AddOutput(replies);
          io_.Flush();
        }
      } else {
        io_.AddInput(bytes);
      }
      break;
    case LineBuffers::Io::kClosed:
    case LineBuffers::Io::kError:
      io_.DropOutput();
      EndCall();
      break;
    case LineBuffers::Io::kWouldBlock: break;
  }
}

// A telnet line whose output has no room for answers reads nothing more
// until the caller takes what is queued.
bool SocketLine::MayRead() const { return !telnet_ || io_.OutputRoom() > kTelnetReplyCarry; }

bool SocketLine::PollFd(struct pollfd* fd, bool wantInput, bool* soon) {
  if (!Connected()) return false;
  return io_.PollFd(fd, wantInput && MayRead(), soon);
}

int SocketLine::Lend() {
  if (!Connected()) return -1;
  io_.FlushAll(kFlushTimeoutMs);
  io_.DropOutput();
  if (!telnet_) {
    SetNonBlocking(io_.fd(), false);
    return io_.fd();
  }
  // A telnet call: the program gets one end of a socket pair, plain bytes
  // both ways, and the door relays between the other end and the caller.
  // What the caller typed before is not the program's.
  io_.DropInput();
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return -1;
  relayFd_ = pair[0];
  programFd_ = pair[1];
  SetNonBlocking(programFd_, false);
  // The program must not inherit the caller's socket itself (an inherited
  // one may lack close-on-exec).
  socketFdFlags_ = fcntl(io_.fd(), F_GETFD);
  if (socketFdFlags_ >= 0) fcntl(io_.fd(), F_SETFD, socketFdFlags_ | FD_CLOEXEC);
  return programFd_;
}

bool SocketLine::RelayFor(ProgramGroup* program) {
  if (relayFd_ < 0) return false;
  close(programFd_);
  programFd_ = -1;
  if (!program) return false;
  bool callerStays = RelayTelnet(io_.fd(), relayFd_, *program, *telnet_);
  relayFd_ = -1;  // closed by the relay
  if (!callerStays) {
    io_.DropOutput();
    EndCall();
  }
  return true;
}

// The caller's side shut (or the socket failed): the call is gone. Only
// the state is looked at; what the caller sent stays for the program.
bool SocketLine::LentCarrier() {
  if (!Connected()) return false;
  pollfd p{io_.fd(), POLLRDHUP, 0};
  return poll(&p, 1, 0) != 1 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void SocketLine::Return() {
  if (programFd_ >= 0) close(programFd_);
  if (relayFd_ >= 0) close(relayFd_);
  programFd_ = relayFd_ = -1;
  if (Connected() && socketFdFlags_ >= 0) fcntl(io_.fd(), F_SETFD, socketFdFlags_);
  socketFdFlags_ = -1;
  if (Connected()) SetNonBlocking(io_.fd(), true);
}

void SocketLine::Shutdown() {
  if (shut_) return;
  shut_ = true;
  int fd = io_.fd();
  if (fd >= 0) {
    io_.FlushAll(kFlushTimeoutMs);
    if (kind_ == Kind::kAdopted) {
      if (savedFlags_ >= 0) fcntl(fd, F_SETFL, savedFlags_);
    } else {
      close(fd);
    }
  }
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

void SocketLine::Polled(short revents) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) io_.MarkReadable();
}
