#include "support/HostDoor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A loopback port that was free a moment ago.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

bool HaveTool(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

namespace {

std::string TempRoot() {
  TempPattern pattern("corvane-host");
  return mkdtemp(pattern);
}

}  // namespace

HostDoor::HostDoor(Line line, const std::string& lineWords)
    : HostDoor(line, lineWords, TempRoot(), "") {
  ownsRoot_ = true;
}

HostDoor::HostDoor(Line line, const std::string& lineWords, const std::string& root,
                   const std::string& netns)
    : line_(line), root_(root), ownsRoot_(false), netns_(netns) {
  std::string com1;
  if (line_ == Line::kPty || line_ == Line::kStdioPty) {
    int slave = -1;
    // Raw, from the kernel's own modes: the control characters must stay
    // the ordinary ones. A sender on the master that turns on XON/XOFF
    // changes the slave's modes too, and a start or stop character that is
    // an ordinary data byte would then vanish from what the door's side reads.
    openpty(&caller_, &slave, nullptr, nullptr, nullptr);
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    if (line_ == Line::kStdioPty) {
      // The door's stdin and stdout: the test's copy goes once it starts.
      fcntl(slave, F_SETFD, FD_CLOEXEC);
      inherited_ = slave;
      com1 = "stdio";
    } else {
      com1 = ttyname(slave);
      // The door opens the device itself; the test keeps its end open so
      // the line stays up until it hangs up.
      close(slave);
    }
  } else if (line_ == Line::kInheritedTelnet || line_ == Line::kConnect) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    if (line_ == Line::kConnect) {
      // The door calls it once started.
      listener_ = listener;
      telnetPort_ = ntohs(addr.sin_port);
      com1 = "connect 127.0.0.1:" + std::to_string(telnetPort_);
    } else {
      caller_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      connect(caller_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      inherited_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      close(listener);
      com1 = "fd 3";
    }
  } else if (line_ == Line::kSocketPair || line_ == Line::kStdioSocket) {
    int ends[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    caller_ = ends[0];
    inherited_ = ends[1];
    com1 = line_ == Line::kSocketPair ? "door32" : "stdio";
  } else {
    telnetPort_ = FreeLoopbackPort();
    com1 = "listen 127.0.0.1:" + std::to_string(telnetPort_) +
           (line_ == Line::kRawSocket ? " raw" : "");
  }

  WriteFile("DOOR/Machine.cfg", "drive C = " + root_ + "\ncom1 = " + com1 + lineWords + "\n" +
                                    (line_ == Line::kSocketPair ? "drop file = DOOR32.SYS\n" : ""));
  WriteFile("DOOR/Corvane.cfg", DosLines({"Host BBS", "x", "C:\\BBS", "C:\\DOOR", "C:\\UPLOADS",
                                          "Y", "3", "N", "N", "DOOR"}));
  WriteFile("DOOR/SFDOORS.DAT", DosLines(kRigCaller));
  // Paths padded to 21 columns, names to 31; the last line is never offered.
  WriteFile("DOOR/Corfiles.cfg",
            "C:\\FILES\\A           Games                          10\r\n"
            "C:\\FILES\\B           Texts                          0\r\n"
            "C:\\FILES\\A           Last line                      0\r\n");
  WriteFile("FILES/A/Sffiles.bbs", "GAMES.ZIP     12,345  01-02-94  A game\r\n");
  WriteFile("FILES/B/Sffiles.bbs", "README.TXT     1,024  03-04-95  Read me first\r\n");
  WriteFile("BBS/Callers.log", "");
  WriteFile("BBS/Heysysop.log", "");
  WriteFile("UPLOADS/Sffiles.bbs", "");
}

HostDoor::~HostDoor() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (caller_ >= 0) close(caller_);
  if (inherited_ >= 0) close(inherited_);
  if (listener_ >= 0) close(listener_);
  if (consoleMaster_ >= 0) close(consoleMaster_);
  if (consoleSlave_ >= 0) close(consoleSlave_);
  if (ownsRoot_) fs::remove_all(root_);
}

void HostDoor::WriteFile(const std::string& path, const std::string& bytes, bool executable) {
  fs::path full = fs::path(root_) / path;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << bytes;
  if (executable) chmod(full.c_str(), 0755);
}

std::string HostDoor::ReadFile(const std::string& path) const {
  return FileBytes(fs::path(root_) / path);
}

void HostDoor::UseStandIn(const std::string& script, const std::string& dir) {
  WriteFile(dir + "/Bimodem.com", std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n",
            true);
  WriteFile(dir + "/Standin.txt", script);
}

void HostDoor::ConsoleOnPty() {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  // An ordinary cooked terminal, as a sysop's shell leaves it.
  openpty(&consoleMaster_, &consoleSlave_, nullptr, nullptr, &size);
}

void HostDoor::ConsoleSend(std::string_view bytes) {
  while (consoleMaster_ >= 0 && !bytes.empty()) {
    const ssize_t n = write(consoleMaster_, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

termios HostDoor::ConsoleModes() const {
  termios modes{};
  tcgetattr(consoleSlave_, &modes);
  return modes;
}

bool HostDoor::Start(bool dial) {
  seen_.clear();
  cursor_ = 0;
  callerOpen_ = true;
  pid_ = fork();
  if (pid_ == 0) {
    if (!netns_.empty()) {
      int ns = open(netns_.c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(122);
      close(ns);
    }
    if (chdir((root_ + "/" + startDir_).c_str()) != 0) _exit(120);
    if (consoleSlave_ >= 0) {
      setsid();
      ioctl(consoleSlave_, TIOCSCTTY, 0);
      dup2(consoleSlave_, 0);
      dup2(consoleSlave_, 1);
      dup2(consoleSlave_, 2);
    } else {
      int null = open("/dev/null", O_RDWR);
      int log = open((root_ + "/console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
    }
    // The caller's end and the console's master are the test's, not the door's.
    if (caller_ >= 0) close(caller_);
    if (consoleMaster_ >= 0) close(consoleMaster_);
    if (consoleSlave_ > 2) close(consoleSlave_);
    const bool onStdio = line_ == Line::kStdioPty || line_ == Line::kStdioSocket;
    if (onStdio) {
      // The caller is stdin and stdout; the console is what stderr shows.
      dup2(inherited_, 0);
      dup2(inherited_, 1);
    } else if (inherited_ == inheritedAs_) {
      fcntl(inherited_, F_SETFD, 0);  // already there: only kept open across the exec
    } else if (inherited_ >= 0) {
      dup2(inherited_, inheritedAs_);  // the BBS's call, left open for the door
    }
    std::vector<std::string> command = launcher_;
    command.push_back(CORVANE_BINARY);
    command.insert(command.end(), arguments_.begin(), arguments_.end());
    ExecOrExit(command, 121);
  }
  if (inherited_ >= 0) close(inherited_);
  inherited_ = -1;
  if (line_ == Line::kConnect) {
    // The door calls once its machine is up.
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kPatienceMs) != 1) return false;
    caller_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return caller_ >= 0;
  }
  if (line_ == Line::kPty || line_ == Line::kInheritedTelnet || line_ == Line::kSocketPair ||
      line_ == Line::kStdioPty || line_ == Line::kStdioSocket || !dial)
    return true;
  // The door listens once its machine is up; dial until it answers.
  long deadline = NowMs() + 5000;
  while (NowMs() < deadline) {
    caller_ = socket(AF_INET, SOCK_STREAM, 0);
    if (callerReceiveBuffer_ > 0) {
      setsockopt(caller_, SOL_SOCKET, SO_RCVBUF, &callerReceiveBuffer_,
                 sizeof callerReceiveBuffer_);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(telnetPort_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(caller_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    close(caller_);
    caller_ = -1;
    Pump(20);
  }
  return false;
}

void HostDoor::Send(std::string_view bytes) {
  ssize_t unused = write(caller_, bytes.data(), bytes.size());
  (void)unused;
}

bool HostDoor::SendIfRoom(std::string_view bytes) {
  pollfd p{caller_, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) return false;
  // A call the door has ended must not end the test by SIGPIPE.
  if (line_ != Line::kPty && line_ != Line::kStdioPty)
    return send(caller_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
  return write(caller_, bytes.data(), bytes.size()) > 0;
}

void HostDoor::SendAfterPrompt(std::string_view bytes) {
  WaitFor("\x01\x02never", 300);
  Send(bytes);
}

void HostDoor::HangUp() {
  if (caller_ >= 0) close(caller_);
  caller_ = -1;
  callerOpen_ = false;
}

bool HostDoor::Pump(int ms) {
  pollfd p[2];
  nfds_t n = 0;
  int callerAt = -1, consoleAt = -1;
  if (caller_ >= 0 && callerOpen_) {
    callerAt = static_cast<int>(n);
    p[n++] = pollfd{caller_, POLLIN, 0};
  }
  if (consoleMaster_ >= 0) {
    consoleAt = static_cast<int>(n);
    p[n++] = pollfd{consoleMaster_, POLLIN, 0};
  }
  if (n == 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    return false;
  }
  if (poll(p, n, ms) <= 0) return callerOpen_;
  char buffer[4096];
  if (consoleAt >= 0 && (p[consoleAt].revents & POLLIN)) {
    ssize_t got = read(consoleMaster_, buffer, sizeof buffer);
    if (got > 0) consoleSeen_.append(buffer, static_cast<std::size_t>(got));
  }
  if (callerAt >= 0 && p[callerAt].revents) {
    ssize_t got = (p[callerAt].revents & POLLIN) ? read(caller_, buffer, sizeof buffer) : -1;
    if (got > 0) {
      seen_.append(buffer, static_cast<std::size_t>(got));
    } else if (line_ != Line::kPty && line_ != Line::kStdioPty && got == 0) {
      callerOpen_ = false;  // the door ended the call
    } else if ((line_ == Line::kPty || line_ == Line::kStdioPty) && !seen_.empty()) {
      // No process holds the door's side of the pty any more: the line
      // was hung up (or the door ended).
      callerOpen_ = false;
    } else {
      usleep(10000);  // the door has not opened its side yet
    }
  }
  return callerOpen_;
}

bool HostDoor::WaitFor(std::string_view text, int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  std::size_t at;
  while ((at = seen_.find(text, cursor_)) == std::string::npos) {
    long left = deadline - NowMs();
    if (left <= 0) return false;
    Pump(static_cast<int>(left < 50 ? left : 50));
  }
  cursor_ = at + text.size();
  return true;
}

bool HostDoor::WaitForConsole(std::string_view text, int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  while (Console().find(text) == std::string::npos) {
    long left = deadline - NowMs();
    if (left <= 0) return false;
    Pump(static_cast<int>(left < 50 ? left : 50));
  }
  return true;
}

bool HostDoor::WaitForHangUp(int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  while (callerOpen_) {
    long left = deadline - NowMs();
    if (left <= 0) return false;
    Pump(static_cast<int>(left < 50 ? left : 50));
  }
  return true;
}

int HostDoor::Ended() {
  int status;
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return -1;
  pid_ = -1;
  // What the door wrote last may still be on its way to the console: a pty
  // hands written bytes to its reader in the kernel's own time, and a poll
  // that the caller's hung-up line ends at once reads none of them. Read
  // until the console has been quiet for a while.
  for (long quietSince = NowMs(); consoleMaster_ >= 0 && NowMs() - quietSince < 200;) {
    const std::size_t before = consoleSeen_.size();
    Pump(20);
    if (consoleSeen_.size() != before) quietSince = NowMs();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int HostDoor::Wait(int timeoutMs, bool readCaller) {
  long deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    int code = Ended();
    if (code >= 0) return code;
    // Keep reading so the door never blocks on a full line or console.
    if (readCaller) {
      Pump(20);
    } else {
      usleep(20000);
    }
  }
  return -1;
}

std::string HostDoor::Console() const {
  if (consoleMaster_ >= 0) return consoleSeen_;
  return ReadFile("console.out");
}

int TransferAndReturn(HostDoor& door) {
  if (!door.WaitFor("to continue !")) return -1;
  door.SendAfterPrompt("\r");
  if (!door.WaitFor("Press Key, <")) return -1;
  door.SendAfterPrompt("B");
  if (!door.WaitFor("Updating Your Records") || !door.WaitFor("Press Key, <")) return -1;
  door.SendAfterPrompt("Q");
  return door.Wait();
}
