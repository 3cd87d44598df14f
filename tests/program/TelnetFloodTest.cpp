// A caller who floods the door with telnet requests and never reads: the
// door's memory stays bounded whatever arrives.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/HostDoor.h"

namespace {

using namespace std::string_view_literals;

// Resident kilobytes of a process.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The bound: the door grows by less than this while the flood arrives.
constexpr long kGrowthBoundKb = 8 * 1024;

// Under AddressSanitizer freed memory is held in quarantine (hundreds of MB),
// so resident memory says nothing about the door's own use there.
bool ResidentMeansSomething() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  return true;
#endif
}

// A telnet caller with a small receive buffer, at the first prompt.
void StartAtThePrompt(HostDoor& door) {
  door.CallerReceiveBuffer(4096);
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
}

std::string Repeated(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() + unit.size() <= size) out += unit;
  return out;
}

TEST(TelnetFlood, AGigabyteOfRefusedRequestsFromACallerWhoNeverReadsLeavesMemoryBounded) {
  HostDoor door(HostDoor::Line::kTelnet);
  StartAtThePrompt(door);
  if (HasFatalFailure()) return;
  const long baseline = ResidentKb(door.pid());
  ASSERT_GT(baseline, 0);

  // IAC DO 99, an option the door refuses, a gigabyte of it; the caller
  // reads nothing from here on.
  const std::string chunk = Repeated("\xFF\xFD\x63"sv, 3 * 65536);
  long peak = baseline;
  std::size_t sent = 0;
  while (sent < (std::size_t(1) << 30)) {
    ssize_t n = write(door.callerFd(), chunk.data(), chunk.size());
    ASSERT_GT(n, 0) << "the door stopped reading after " << sent << " bytes";
    sent += static_cast<std::size_t>(n);
    if (sent % (64u << 20) < chunk.size()) peak = std::max(peak, ResidentKb(door.pid()));
  }
  peak = std::max(peak, ResidentKb(door.pid()));
  if (ResidentMeansSomething()) {
    EXPECT_LT(peak - baseline, kGrowthBoundKb)
        << "resident " << baseline << " KB before, " << peak << " KB at most";
  }
}

// Requests that do change an option (ECHO on, off, on ...) are each
// answered; with a caller who never reads, the answers that do not fit the
// line's output wait, and the door stops taking the caller's bytes.
TEST(TelnetFlood, AnswersThatDoNotFitWaitAndTheDoorStopsReading) {
  HostDoor door(HostDoor::Line::kTelnet);
  StartAtThePrompt(door);
  if (HasFatalFailure()) return;
  const long baseline = ResidentKb(door.pid());
  int small = 4096;
  setsockopt(door.callerFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

  const std::string chunk = Repeated("\xFF\xFD\x01\xFF\xFE\x01"sv, 6 * 8192);
  std::size_t sent = 0;
  // Until the door has taken nothing for two seconds.
  for (int idle = 0; idle < 20 && sent < (std::size_t(256) << 20);) {
    pollfd p{door.callerFd(), POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0) {
      ++idle;
      continue;
    }
    ssize_t n = send(door.callerFd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  EXPECT_LT(sent, std::size_t(256) << 20) << "the door kept reading while its answers piled up";
  if (ResidentMeansSomething()) {
    EXPECT_LT(ResidentKb(door.pid()) - baseline, kGrowthBoundKb);
  }
}

}  // namespace
