#pragma once
// What every descriptor-backed line shares: bytes taken in and not yet
// handed to the UART, bytes the UART shifted out and not yet written, and
// the pacing of read attempts so a busy-wait loop costs no system call on
// most passes.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/hardware/Line.h"
#include "platform/hardware/LineStall.h"

int64_t MonotonicMicros();

class LineBuffers {
 public:
  // Output collected beyond this holds the UART's transmitter.
  static constexpr std::size_t kOutputLimit = std::size_t{64} * 1024;

  explicit LineBuffers(int fd = -1) : fd_(fd) {}
  // The window the UART writes through points into this object.
  LineBuffers(const LineBuffers&) = delete;
  LineBuffers& operator=(const LineBuffers&) = delete;
  int fd() const { return fd_; }
  void SetFd(int fd) {
    fd_ = fd;
    UpdateWindow();
  }
  // Starts over on another descriptor (-1: none): nothing taken in, nothing
  // queued, no read paced; the output buffer and the window are kept.
  void Reset(int fd);

  // Shows the UART a window into the output (see SendWindow in
  // platform/hardware/Line.h), open while there is a descriptor. plain marks the
  // bytes the line sends unchanged; reserve is the room each byte must
  // leave over, as the line's own test before a send asks for it.
  void ShowWindow(SendWindow* window, const uint8_t* plain, std::size_t reserve);

  bool HasInput() const { return inPos_ < in_.size(); }
  bool TakeInput(uint8_t* byte);
  void AddInput(uint8_t byte) { in_.push_back(static_cast<char>(byte)); }
  void AddInput(const std::string& bytes) { in_ += bytes; }
  void DropInput();

  bool HasOutput() const { return outPos_ < End(); }
  bool OutputFull() const { return End() - outPos_ >= kOutputLimit; }
  // How many more bytes the output takes before it reaches its limit.
  std::size_t OutputRoom() const {
    std::size_t held = End() - outPos_;
    return held >= kOutputLimit ? 0 : kOutputLimit - held;
  }
  // While the host runs passes back to back without waiting, the lines keep
  // what was shifted out (up to kHoldLimit) for one write at the next wait,
  // instead of one write a pass.
  static constexpr std::size_t kHoldLimit = std::size_t{16} * 1024;
  static bool holding;
  bool WriteDue() const { return HasOutput() && (!holding || End() - outPos_ >= kHoldLimit); }
  // Output goes into one buffer taken at the first byte and kept: room for
  // the limit and a little over it, since a byte may go out as more than
  // one (a doubled telnet IAC) and answers are added to what is queued.
  void AddOutput(uint8_t byte) {
    if (End() == outCapacity_) MakeRoom(1);
    *window_->next++ = byte;
    UpdateWindow();
  }
  void AddOutput(std::string_view bytes);
  void DropOutput() {
    outPos_ = 0;
    window_->next = Base();
    UpdateWindow();
    stall_.Moving();
  }

  enum class Io { kOk, kWouldBlock, kClosed, kError };
  // Writes what it can without blocking.
  Io Flush();
  // Writes everything, waiting up to timeoutMs for the other end.
  Io FlushAll(int timeoutMs);
  // Reads what has come in, into *bytes, at most once a millisecond while
  // nothing is arriving, and at most max bytes. kWouldBlock also when the
  // attempt was skipped.
  Io Read(std::string* bytes, std::size_t max = 4096);
  // What a wait should look for on the descriptor: input when the UART
  // wants it and none is buffered, room while output is buffered. Sets
  // *soon when buffered input can be taken at once; false: nothing to wait on.
  bool PollFd(struct pollfd* fd, bool wantInput, bool* soon) const;
  // The descriptor was seen readable: the next Read reads, however soon.
  void MarkReadable() { nextReadUs_ = 0; }
  int lastErrno() const { return lastErrno_; }
  // Output has waited three minutes without the other end taking a byte.
  bool Stalled() { return stall_.IsWaiting() && stall_.GivenUp(MonotonicMicros()); }

 private:
  int fd_;
  std::string in_;
  std::size_t inPos_ = 0;
  // Makes room for n more bytes at the end: what is still to be written
  // moves to the front, and only a buffer too small for it all is replaced.
  void MakeRoom(std::size_t n);
  static constexpr std::size_t kOutputSlack = 4096;
  uint8_t* Base() const { return reinterpret_cast<uint8_t*>(out_.get()); }
  // Queued up to here: the window's next byte is the end of the output, so
  // what the UART stored through it is queued with no call.
  std::size_t End() const { return static_cast<std::size_t>(window_->next - Base()); }
  // Moves the window's end to what a send would take now.
  void UpdateWindow();
  std::unique_ptr<char[]> out_;
  std::size_t outCapacity_ = 0;
  std::size_t outPos_ = 0;  // written up to here
  SendWindow ownWindow_;    // the window while none is shown, never opened
  SendWindow* window_ = &ownWindow_;
  std::size_t reserve_ = 0;
  int64_t nextReadUs_ = 0;
  int lastErrno_ = 0;
  LineStall stall_;
};

// Switches O_NONBLOCK on or off; returns the previous file status flags
// (-1 when the descriptor is not open).
int SetNonBlocking(int fd, bool on);
