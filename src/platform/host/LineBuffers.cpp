/*
 * Buffers bytes between a descriptor and the UART. Output is stored through window_->next, so that
 * pointer marks the queue's end, while outPos_ marks what Flush has written. A change to either,
 * or to the descriptor, buffer or reserve, needs UpdateWindow afterwards, or the UART would act on
 * stale room. Read hands its bytes to the caller and leaves in_ alone; they join the input only
 * through AddInput.
 */
#include "platform/host/LineBuffers.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

bool LineBuffers::holding = false;

int64_t MonotonicMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags) fcntl(fd, F_SETFL, wanted);
  return flags;
}

bool LineBuffers::TakeInput(uint8_t* byte) {
  if (!HasInput()) return false;
  *byte = static_cast<uint8_t>(in_[inPos_++]);
  if (inPos_ == in_.size()) DropInput();
  return true;
}

void LineBuffers::DropInput() {
  in_.clear();
  inPos_ = 0;
}

void LineBuffers::Reset(int fd) {
  fd_ = fd;
  DropInput();
  DropOutput();
  nextReadUs_ = 0;
  lastErrno_ = 0;
  stall_ = LineStall();
}

void LineBuffers::ShowWindow(SendWindow* window, const uint8_t* plain, std::size_t reserve) {
  // Measured through the old window, so bytes already queued stay queued in the new one.
  const std::size_t end = End();
  window_ = window;
  window_->next = Base() + end;
  window_->plain = plain;
  reserve_ = reserve;
  UpdateWindow();
}

void LineBuffers::UpdateWindow() {
  uint8_t* next = window_->next;
  if (window_ == &ownWindow_ || fd_ < 0 || !out_) {
    window_->end = next;
    return;
  }
  // A byte goes in while the held output stays under the limit less the
  // reserve, and while the buffer has room without moving.
  const std::size_t byLimit = outPos_ + kOutputLimit - reserve_;
  // With outPos_ 1000 and reserve 2 the limit gives 66534, inside a 69632-byte buffer; with
  // outPos_ 10000 it gives 75534, so the capacity decides.
  uint8_t* end = Base() + (byLimit < outCapacity_ ? byLimit : outCapacity_);
  // AddOutput may queue past the limit; the window then closes at next instead of ending before
  // it.
  window_->end = end > next ? end : next;
}

void LineBuffers::MakeRoom(std::size_t n) {
  // Taken before out_ changes, since End() subtracts the current base from the window's pointer.
  const std::size_t queued = End() - outPos_;
  if (queued + n > outCapacity_) {
    std::size_t capacity = std::max(kOutputLimit + kOutputSlack, queued + n);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (queued > 0) std::memcpy(bigger.get(), out_.get() + outPos_, queued);
    out_ = std::move(bigger);
    outCapacity_ = capacity;
  } else if (outPos_ > 0) {
    std::memmove(out_.get(), out_.get() + outPos_, queued);
  }
  outPos_ = 0;
  window_->next = Base() + queued;
  UpdateWindow();
}

void LineBuffers::AddOutput(std::string_view bytes) {
  if (outCapacity_ - End() < bytes.size()) MakeRoom(bytes.size());
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(window_->next, bytes.data(), bytes.size());
  window_->next += bytes.size();
  UpdateWindow();
}

LineBuffers::Io LineBuffers::Flush() {
  bool wrote = false;
  while (HasOutput()) {
    ssize_t n = write(fd_, out_.get() + outPos_, End() - outPos_);
    if (n > 0) {
      outPos_ += n;
      UpdateWindow();
      wrote = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Progress clears the stall. Without it the wait is started only once, so repeated blocked
      // flushes do not restart its clock.
      if (wrote) {
        stall_.Moving();
      } else if (!stall_.IsWaiting()) {
        stall_.Waiting(MonotonicMicros());
      }
      return Io::kWouldBlock;
    }
    lastErrno_ = errno;
    return (errno == EPIPE || errno == ECONNRESET || errno == EIO) ? Io::kClosed : Io::kError;
  }
  DropOutput();
  return Io::kOk;
}

LineBuffers::Io LineBuffers::FlushAll(int timeoutMs) {
  int64_t deadline = MonotonicMicros() + int64_t(timeoutMs) * 1000;
  for (;;) {
    Io result = Flush();
    if (result != Io::kWouldBlock) return result;
    int64_t left = (deadline - MonotonicMicros()) / 1000;
    // Whole milliseconds only: 900 microseconds left counts as none. A zero timeout still gets one
    // Flush.
    if (left <= 0) return result;
    pollfd fd{fd_, POLLOUT, 0};
    // The result is not needed: after room, a timeout or a signal, the loop flushes again and
    // recomputes the time left.
    poll(&fd, 1, static_cast<int>(left));
  }
}

LineBuffers::Io LineBuffers::Read(std::string* bytes, std::size_t max) {
  int64_t now = MonotonicMicros();
  if (now < nextReadUs_) return Io::kWouldBlock;
  char buffer[4096];
  ssize_t n;
  do {
    n = read(fd_, buffer, max < sizeof buffer ? max : sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    bytes->assign(buffer, n);
    // Less than asked for: all that had come is taken, and the next try
    // waits as after an empty read, unless a wait sees more arrive.
    if (static_cast<std::size_t>(n) < std::min(max, sizeof buffer)) nextReadUs_ = now + 1000;
    return Io::kOk;
  }
  // End of file, which sets no errno, so lastErrno_ keeps its earlier value.
  if (n == 0) return Io::kClosed;
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    nextReadUs_ = now + 1000;
    return Io::kWouldBlock;
  }
  lastErrno_ = errno;
  return (errno == EIO || errno == ECONNRESET) ? Io::kClosed : Io::kError;
}

bool LineBuffers::PollFd(struct pollfd* fd, bool wantInput, bool* soon) const {
  if (wantInput && HasInput()) *soon = true;
  short events = 0;
  // Buffered input leaves POLLIN out, so unread bytes on the descriptor cannot keep waking the
  // wait.
  if (wantInput && !HasInput()) events |= POLLIN;
  if (HasOutput()) events |= POLLOUT;
  if (events == 0) return false;
  *fd = pollfd{fd_, events, 0};
  return true;
}
