// The sysop's console on stdin and stdout. On a terminal it runs in raw
// mode, put back on every way out: the normal end, a run-time error, an
// exit from anywhere, and the signals that end a process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ConsoleCodec.h"
#include "platform/Process.h"
#include "platform/hardware/LineStall.h"
#include "platform/host/HostMachine.h"

namespace {

bool started = false;
bool terminalIn = false;
bool rawMode = false;    // the terminal is in our mode now
bool colorUsed = false;  // an SGR went out: reset it on the way out
bool inputEnded = false;
bool suspended = false;
struct termios savedMode;
KeyDecoder decoder(false);
TeletypeWriter writer(false);
std::string out;
uint64_t lastLookMs = 0;  // when stdin was last looked at

// Terminal bytes are made in a buffer sized once at the start and are
// gathered from there into the screen buffer, which goes out when it is
// full or a wait comes: a page of a listing is one write. Text is taken
// only as many bytes at a time as surely fit: a byte is at most
// kMostPerByte terminal bytes (a 3-byte UTF-8 character and the line break
// at column 80), and an escape sequence at most kMostPerSequence.
constexpr std::size_t kOutCapacity = 2048;
constexpr std::size_t kScreenCapacity = std::size_t{16} * 1024;
char screen[kScreenCapacity];
std::size_t screenUsed = 0;
constexpr std::size_t kMostPerByte = 5;
constexpr std::size_t kMostPerSequence = 16;
// SIGINT, SIGTERM and SIGHUP end the door as a lost carrier does, through
// its own ending (see HangUpRequested); these end it where it stands.
const int kEndingSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// A way out that never waits in a write: the descriptor opened anew
// without blocking (a terminal, a pipe, a FIFO), or sent to without waiting
// when it is a socket. A regular file, or one that cannot be opened anew,
// is written as it is. A way out that takes nothing, because nobody reads
// it, must not hold the node: once it has taken no byte for as long as a
// caller's line may (LineStall), what waits for it is dropped, and so is
// what comes after until it takes bytes again. After a hang-up request it
// gets a moment only, so that the door ends as the guide's Signals section
// says. The console's screen goes out this way, and so do the lines for
// stderr.
constexpr int64_t kStallMs = LineStall::kLimitUs / 1000;
constexpr int64_t kStallAfterSignalMs = 500;

struct QuietOutput {
  int standardFd;
  int fd = standardFd;
  bool isSocket = false;
  bool givenUp = false;

  void Open() {
    struct stat st;
    if (fstat(standardFd, &st) != 0 || S_ISREG(st.st_mode)) return;
    if (S_ISSOCK(st.st_mode)) {
      isSocket = true;
      return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(standardFd);
    int opened = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened >= 0) fd = opened;
  }

  // Only async-signal-safe calls: this also runs inside a signal handler.
  ssize_t Put(const char* data, std::size_t n) const {
    if (isSocket) return send(standardFd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(fd, data, n);
  }

  void WriteAll(const char* data, std::size_t n) {
    uint64_t waitingSince = 0;
    while (n > 0) {
      ssize_t done = Put(data, n);
      if (done > 0) {
        data += done;
        n -= static_cast<std::size_t>(done);
        givenUp = false;
        waitingSince = 0;
      } else if (done < 0 && errno == EINTR) {
        continue;
      } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (givenUp) return;
        const uint64_t now = NowMs();
        if (waitingSince == 0) waitingSince = now;
        const uint64_t bound = HangUpRequested() ? kStallAfterSignalMs : uint64_t{kStallMs};
        if (now - waitingSince >= bound) {
          givenUp = true;  // what waits is dropped
          return;
        }
        struct pollfd p[2] = {{isSocket ? standardFd : fd, POLLOUT, 0},
                              {HangUpWakeFd(), POLLIN, 0}};
        poll(p, p[1].fd >= 0 ? 2 : 1, 100);
      } else {
        return;  // the way out is gone; the door goes on without it
      }
    }
  }
};

QuietOutput screenOut{STDOUT_FILENO};
QuietOutput errorOut{STDERR_FILENO};
bool errorOutOpened = false;

ssize_t PutOut(const char* data, std::size_t n) { return screenOut.Put(data, n); }
void WriteAll(const char* data, std::size_t n) { screenOut.WriteAll(data, n); }

// Moves what was made into the screen buffer, writing that out first when
// it has no room for it.
void Gather() {
  if (screenUsed + out.size() > kScreenCapacity) {
    WriteAll(screen, screenUsed);
    screenUsed = 0;
  }
  std::copy(out.begin(), out.end(), screen + screenUsed);
  screenUsed += out.size();
  out.clear();
}

// Room for a sequence, or for at least one byte of text, before it is added.
void MakeRoom(std::size_t need) {
  if (out.size() + need > kOutCapacity) Gather();
}

// Only async-signal-safe calls: this also runs inside a signal handler.
void RestoreTerminal() {
  if (colorUsed) {
    static const char kReset[] = "\x1b[0m";
    ssize_t ignored = PutOut(kReset, sizeof kReset - 1);
    (void)ignored;
    colorUsed = false;
  }
  if (rawMode) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    rawMode = false;
  }
}

void EnterRawMode() {
  struct termios mode = savedMode;
  cfmakeraw(&mode);
  // Ctrl-C and Ctrl-\ still end the door (the terminal is put back on the
  // way out); Ctrl-Z would stop it with the terminal raw, so it is a key.
  mode.c_lflag |= ISIG;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) rawMode = true;
}

void OnEndingSignal(int signal) {
  RestoreTerminal();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void ReadInput(bool wait) {
  if (inputEnded || suspended) return;
  if (!wait) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
  }
  std::size_t room = decoder.Room();
  if (room == 0) return;
  char buffer[KeyDecoder::kCapacity];
  ssize_t n = read(STDIN_FILENO, buffer, room < sizeof buffer ? room : sizeof buffer);
  if (n > 0) {
    decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), NowMs());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    inputEnded = true;  // no more keys: the end of a pipe, or a terminal hung up
  }
}

// While set, the console's text goes here (CP437) instead of to the screen.
std::string* captured = nullptr;

}  // namespace

void ConsoleCapture(std::string* into) { captured = into; }

void ConsoleStart(bool cp437) {
  if (started) return;
  started = true;
  out.reserve(kOutCapacity);
  screenOut.Open();
  terminalIn = isatty(STDIN_FILENO) == 1;
  decoder = KeyDecoder(terminalIn, !cp437);
  writer = TeletypeWriter(cp437);
  if (terminalIn && tcgetattr(STDIN_FILENO, &savedMode) == 0) {
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
    std::atexit(ConsoleRestore);
    EnterRawMode();
  } else {
    terminalIn = false;
    std::atexit(ConsoleRestore);
  }
}

void ConsoleRestore() {
  ConsoleFlush();
  RestoreTerminal();
}

void ConsoleReport(std::string_view cp437, std::string_view stderrLine) {
  if (captured) {
    captured->append(cp437).append("\r\n");
    return;
  }
  ConsoleWrite(cp437);
  ConsoleLineEnd();
  ConsoleFlush();
  if (isatty(STDOUT_FILENO) == 1) return;
  std::string line(stderrLine.empty() ? cp437 : stderrLine);
  line += '\n';
  StderrWrite(line);
}

void StderrWrite(std::string_view text) {
  if (!errorOutOpened) {
    errorOutOpened = true;
    errorOut.Open();
  }
  errorOut.WriteAll(text.data(), text.size());
}

void ConsoleFlush() {
  if (out.empty() && screenUsed == 0) return;
  Gather();
  WriteAll(screen, screenUsed);
  screenUsed = 0;
}

int ConsoleInputFd() {
  if (inputEnded || suspended || decoder.Room() == 0) return -1;
  return STDIN_FILENO;
}

void ConsoleTakeInput() { ReadInput(true); }

void ConsoleInputLooked() { lastLookMs = NowMs(); }

void ConsoleWrite(std::string_view cp437) {
  if (captured) {
    captured->append(cp437);
    return;
  }
  while (!cp437.empty()) {
    MakeRoom(kMostPerByte);
    std::size_t fits = (kOutCapacity - out.size()) / kMostPerByte;
    std::size_t step = cp437.size() < fits ? cp437.size() : fits;
    writer.Write(cp437.substr(0, step), &out);
    cp437.remove_prefix(step);
  }
}

void ConsoleWriteChar(char c) { ConsoleWrite(std::string_view(&c, 1)); }

void ConsoleLineEnd() {
  if (captured) {
    captured->append("\r\n");
    return;
  }
  MakeRoom(kMostPerSequence);
  writer.LineEnd(&out);
}

void ConsoleClear() {
  if (captured) {
    captured->push_back('\f');
    return;
  }
  MakeRoom(kMostPerSequence);
  writer.Clear(&out);
}

void ConsoleSetColor(uint8_t color) {
  if (captured) return;
  MakeRoom(kMostPerSequence);
  writer.SetColor(color, &out);
  colorUsed = true;
}

void ConsoleNormal() {
  if (captured) return;
  MakeRoom(kMostPerSequence);
  writer.Normal(&out);
}

// Output is flushed by the wait calls, and stdin is looked at no more than
// once a millisecond (a wait call that watched it counts), so that a loop
// testing for a key between lines of a long listing, or right after a
// wait, does not cost a system call each time.
bool ConsoleKeyWaiting() {
  uint64_t now = NowMs();
  if (now != lastLookMs) {
    lastLookMs = now;
    ReadInput(false);
  }
  return decoder.KeyWaiting(now);
}

uint8_t ConsoleReadKey() {
  while (!ConsoleKeyWaiting()) IdleYield();
  return decoder.TakeKey();
}

// A terminal has no speaker to tune: the tone is its bell, for as long as
// the tone would sound.
void ConsoleTone(unsigned hz, unsigned ms) {
  if (hz > 0) ConsoleWrite("\a");
  ConsoleFlush();
  Delay(ms);
}

void ConsoleSuspend() {
  ConsoleFlush();
  RestoreTerminal();
  suspended = true;
}

void ConsoleResume() {
  suspended = false;
  if (terminalIn) EnterRawMode();
}
