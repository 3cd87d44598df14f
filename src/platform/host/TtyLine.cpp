#include "platform/host/TtyLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/hardware/Uart8250.h"

namespace {

// The modem lines are looked at this often (an ioctl per pass of a
// busy-wait loop would cost more than the loop).
constexpr int64_t kSampleIntervalUs = 5000;
constexpr int kFlushTimeoutMs = 5000;

speed_t NearestSpeed(uint32_t bps) {
  static const struct {
    uint32_t bps;
    speed_t code;
  } speeds[] = {{50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
                {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
                {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
                {57600, B57600}, {115200, B115200}};
  speed_t best = B9600;
  uint32_t bestGap = UINT32_MAX;
  for (const auto& s : speeds) {
    uint32_t gap = s.bps > bps ? s.bps - bps : bps - s.bps;
    if (gap < bestGap) {
      bestGap = gap;
      best = s.code;
    }
  }
  return best;
}

}  // namespace

TtyLine::TtyLine(int fd, bool owned) : io_(fd), owned_(owned) {}

TtyLine::~TtyLine() { Shutdown(); }

std::unique_ptr<TtyLine> TtyLine::Open(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<TtyLine> line(new TtyLine(fd, true));
  if (!line->Setup(error)) return nullptr;
  return line;
}

std::unique_ptr<TtyLine> TtyLine::Adopt(int fd, std::string* error) {
  std::unique_ptr<TtyLine> line(new TtyLine(fd, false));
  if (!line->Setup(error)) return nullptr;
  return line;
}

bool TtyLine::Setup(std::string* error) {
  int fd = io_.fd();
  if (tcgetattr(fd, &original_) != 0) {
    *error = std::string("not a terminal: ") + std::strerror(errno);
    if (owned_) close(fd);
    shut_ = true;
    return false;
  }
  savedFlags_ = SetNonBlocking(fd, true);
  termios raw = original_;
  cfmakeraw(&raw);
  // The door watches DCD itself, so the kernel must neither hang the line
  // up on carrier loss nor drop DTR when the descriptor closes: leaving the
  // door with DTR up keeps the modem's call.
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cflag &= ~HUPCL;
  // With VMIN 1 a non-blocking read says EAGAIN when nothing is there, so
  // a read of 0 bytes means the other side is gone.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  int bits;
  modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
  if (modemLines_) dtr_ = bits & TIOCM_DTR;
  SampleModemLines(true);
  return true;
}

void TtyLine::ModemControl(uint8_t mcr) {
  bool loop = mcr & UART_MCR_LOOP;
  bool dtr = (mcr & UART_MCR_DTR) && !loop;
  bool rts = (mcr & UART_MCR_RTS) && !loop;
  dtr_ = dtr;
  if (!modemLines_ || shut_) return;
  int bits;
  if (ioctl(io_.fd(), TIOCMGET, &bits) != 0) return;
  int wanted = (bits & ~(TIOCM_DTR | TIOCM_RTS)) | (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  if (wanted != bits || !controlApplied_) ioctl(io_.fd(), TIOCMSET, &wanted);
  controlApplied_ = true;
}

void TtyLine::Format(uint16_t divisor, uint8_t lcr) {
  if (shut_ || divisor == 0) return;
  termios t;
  if (tcgetattr(io_.fd(), &t) != 0) return;
  speed_t speed = NearestSpeed(115200u / divisor);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[lcr & UART_LCR_WLEN];
  if (lcr & UART_LCR_STOP) t.c_cflag |= CSTOPB;
  if (lcr & UART_LCR_PARITY) {
    t.c_cflag |= PARENB;
    if (!(lcr & UART_LCR_EPAR)) t.c_cflag |= PARODD;
    if (lcr & UART_LCR_SPAR) t.c_cflag |= CMSPAR;
  }
  tcsetattr(io_.fd(), TCSANOW, &t);
}

void TtyLine::SampleModemLines(bool now) {
  if (shut_) return;
  int64_t time = MonotonicMicros();
  if (!now && time < nextSampleUs_) return;
  nextSampleUs_ = time + kSampleIntervalUs;
  if (hungUp_) {
    status_ = 0;
    return;
  }
  if (modemLines_) {
    int bits;
    if (ioctl(io_.fd(), TIOCMGET, &bits) != 0) return;
    status_ = 0;
    if (bits & TIOCM_CAR) status_ |= UART_MSR_DCD;
    if (bits & TIOCM_CTS) status_ |= UART_MSR_CTS;
    if (bits & TIOCM_DSR) status_ |= UART_MSR_DSR;
    if (bits & TIOCM_RNG) status_ |= UART_MSR_RI;
    // A modem that holds clear-to-send low for three minutes against the
    // door's output has no caller left to send to.
    if (status_ & UART_MSR_CTS) {
      ctsStall_.Moving();
    } else if (ctsStall_.GivenUp(time)) {
      HangUp();
    }
    return;
  }
  // A pty: the other side has hung up once the slave reports POLLHUP.
  pollfd fd{io_.fd(), 0, 0};
  if (poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP)) {
    HangUp();
    return;
  }
  status_ = UART_MSR_DCD | UART_MSR_CTS | UART_MSR_DSR;
}

void TtyLine::HangUp() {
  hungUp_ = true;
  status_ = 0;
  io_.DropOutput();
}

uint8_t TtyLine::StatusLines() {
  SampleModemLines(false);
  return status_;
}

bool TtyLine::Receive(uint8_t* byte) { return io_.TakeInput(byte); }

// A hung-up line swallows what is sent, as a modem without a call does.
bool TtyLine::CanSend() { return hungUp_ || shut_ || !io_.OutputFull(); }

void TtyLine::Send(uint8_t byte) {
  if (hungUp_ || shut_) return;
  io_.AddOutput(byte);
  if (modemLines_ && !(status_ & UART_MSR_CTS) && !ctsStall_.IsWaiting())
    ctsStall_.Waiting(MonotonicMicros());
}

void TtyLine::Service(bool wantInput) {
  if (shut_ || hungUp_) return;
  if (io_.WriteDue() && io_.Flush() == LineBuffers::Io::kClosed) HangUp();
  // Three minutes in which the other end took nothing: no one is there.
  if (!hungUp_ && io_.Stalled()) HangUp();
  if (wantInput && !io_.HasInput() && !hungUp_) {
    std::string bytes;
    switch (io_.Read(&bytes)) {
      case LineBuffers::Io::kOk: io_.AddInput(bytes); break;
      case LineBuffers::Io::kClosed:
        if (!modemLines_) HangUp();
        break;
      default: break;
    }
  }
}

bool TtyLine::PollFd(struct pollfd* fd, bool wantInput, bool* soon) {
  if (shut_ || hungUp_) return false;
  return io_.PollFd(fd, wantInput, soon);
}

// A serial device's carrier and clear-to-send change with no event on its
// descriptor (the line is CLOCAL): a wait looks at them once a second. A
// pty's hang-up wakes the wait itself.
int TtyLine::LookAgainMs() { return modemLines_ && !shut_ && !hungUp_ ? 1000 : -1; }

int TtyLine::Lend() {
  if (shut_) return -1;
  io_.FlushAll(kFlushTimeoutMs);
  io_.DropOutput();
  // The program expects an ordinary blocking descriptor.
  SetNonBlocking(io_.fd(), false);
  return io_.fd();
}

// DCD on a modem; on a pty, the other side still open.
bool TtyLine::LentCarrier() {
  if (shut_ || hungUp_) return false;
  if (modemLines_) {
    int bits;
    return ioctl(io_.fd(), TIOCMGET, &bits) != 0 || (bits & TIOCM_CAR);
  }
  pollfd fd{io_.fd(), 0, 0};
  return !(poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP));
}

void TtyLine::Return() {
  if (shut_) return;
  SetNonBlocking(io_.fd(), true);
  SampleModemLines(true);
}

void TtyLine::Shutdown() {
  if (shut_) return;
  if (!hungUp_) io_.FlushAll(kFlushTimeoutMs);
  int fd = io_.fd();
  termios restore = original_;
  // Whatever the BBS had, closing must not drop a DTR the door left up.
  if (dtr_) restore.c_cflag &= ~HUPCL;
  tcsetattr(fd, TCSANOW, &restore);
  if (savedFlags_ >= 0) fcntl(fd, F_SETFL, savedFlags_);
  if (owned_) close(fd);
  shut_ = true;
}

void TtyLine::Polled(short revents) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) io_.MarkReadable();
}
