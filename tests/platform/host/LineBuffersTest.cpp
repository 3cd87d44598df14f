// The output buffer of the descriptor lines and the window it shows the
// UART: the window takes exactly what the line's own test before a send
// would, follows the buffer as it is written and moved, and is shut while
// there is no descriptor.
#include "platform/host/LineBuffers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// Every byte but 255 goes through the window, as on a telnet line.
struct TelnetPlain {
  uint8_t plain[256];
  TelnetPlain() {
    for (int b = 0; b < 256; ++b) plain[b] = b != 0xFF;
  }
};
const TelnetPlain kPlain;

class LineBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    SetNonBlocking(pair_[0], true);
    SetNonBlocking(pair_[1], true);
  }
  void TearDown() override {
    close(pair_[0]);
    close(pair_[1]);
  }
  // Stores bytes through the window as the UART does, while it is open.
  static std::size_t FillWindow(SendWindow* window, char byte) {
    std::size_t stored = 0;
    while (window->Takes(static_cast<uint8_t>(byte))) {
      window->Put(static_cast<uint8_t>(byte));
      ++stored;
    }
    return stored;
  }
  std::string ReadOtherEnd() {
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = read(pair_[1], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  int pair_[2] = {-1, -1};
};

// The limit less the reserve: a telnet line (reserve 1) stops one byte
// short, so a 255 that goes out doubled still fits; a raw one fills it.
TEST_F(LineBuffersTest, TheWindowTakesWhatASendWouldAndNoMore) {
  for (std::size_t reserve : {std::size_t{1}, std::size_t{0}}) {
    LineBuffers io(pair_[0]);
    SendWindow window;
    io.ShowWindow(&window, kPlain.plain, reserve);
    EXPECT_EQ(window.next, window.end) << "shut until the buffer is taken at the first byte";
    io.AddOutput(uint8_t{'a'});
    const std::size_t stored = FillWindow(&window, 'b');
    EXPECT_EQ(stored + 1, LineBuffers::kOutputLimit - reserve) << reserve;
    EXPECT_EQ(io.OutputRoom(), reserve);
    EXPECT_EQ(FillWindow(&window, 'c'), 0u);
    // What went through the window is queued like anything else.
    ASSERT_NE(io.Flush(), LineBuffers::Io::kError);
    std::string got = ReadOtherEnd();
    while (io.HasOutput()) {
      io.Flush();
      got += ReadOtherEnd();
    }
    EXPECT_EQ(got, "a" + std::string(stored, 'b'));
    EXPECT_GT(FillWindow(&window, 'd'), 0u) << "written out, the window opens again";
    io.DropOutput();
  }
}

TEST_F(LineBuffersTest, TheWindowFollowsTheBufferAndIsShutWithoutADescriptor) {
  int small = 4096;
  setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  LineBuffers io(pair_[0]);
  SendWindow window;
  io.ShowWindow(&window, kPlain.plain, 1);
  io.AddOutput(std::string_view("head"));
  std::string expected = "head" + std::string(FillWindow(&window, 'x'), 'x');
  // A partial write leaves the rest at an offset: the window runs on to
  // the buffer's end, and a byte added there moves what is left to the
  // front, the window with it.
  ASSERT_EQ(io.Flush(), LineBuffers::Io::kWouldBlock);
  std::string got = ReadOtherEnd();
  expected += std::string(FillWindow(&window, 'w'), 'w');
  io.AddOutput(uint8_t{'v'});
  expected += "v" + std::string(FillWindow(&window, 'u'), 'u');
  EXPECT_EQ(io.OutputRoom(), 1u);
  while (io.HasOutput()) {
    io.Flush();
    got += ReadOtherEnd();
  }
  EXPECT_EQ(got, expected);

  io.Reset(-1);
  EXPECT_EQ(window.next, window.end) << "a line without a call takes nothing through the window";
  EXPECT_FALSE(io.HasOutput());
  io.Reset(pair_[0]);
  EXPECT_LT(window.next, window.end) << "the next call opens it again";
}

}  // namespace
