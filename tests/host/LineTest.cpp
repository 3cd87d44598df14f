// The host's lines on real ptys and loopback sockets, through the UART
// model and the driver, with the real clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/Board.h"
#include "platform/HardwareModel.h"
#include "platform/host/SocketLine.h"
#include "platform/host/Telnet.h"
#include "serial/ComPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs service passes (as the wait calls do) until done() or two seconds.
bool ServiceUntil(const std::function<bool()>& done) {
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    // The pass comes before the check, so done() sees the effect of at least one pass.
    HardwareService();
    if (done()) return true;
    usleep(200);
  }
  return false;
}

// Reads from fd, running service passes meanwhile, until `want` bytes came
// or two seconds passed.
std::string ReadFromOtherEnd(int fd, size_t want) {
  std::string got;
  // Both ends live in this one thread, so the bytes only arrive if the model is serviced between
  // reads. After a timeout the shorter string is returned and the caller's comparison fails.
  ServiceUntil([&] {
    char buffer[512];
    pollfd p{fd, POLLIN, 0};
    // The zero timeout keeps poll from blocking, which would stop the service passes that produce
    // the data.
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, n);
    }
    return got.size() >= want;
  });
  return got;
}

// Empties what the port has already received and runs no service pass itself, so the tests first
// wait for the expected count.
std::string TakeReceived(uint8_t port) {
  std::string got;
  while (ComRxCount(port) > 0) got.push_back(static_cast<char>(ComGetByte(port)));
  return got;
}

bool InitWith(const ComSetting& com, std::string* error) {
  MachineConfig config;
  config.coms.push_back(com);
  return HardwareInit(config, error);
}

ComSetting DeviceSetting(const std::string& path) {
  ComSetting com;
  com.port = 1;
  com.kind = ComSetting::kDevice;
  com.device = path;
  return com;
}

ComSetting ListenSetting(bool raw) {
  ComSetting com;
  com.port = 1;
  com.kind = ComSetting::kListen;
  com.host = "127.0.0.1";
  // Port 0 makes the system pick a free port; ListenAndCall asks the line which one it got.
  com.tcpPort = 0;
  com.raw = raw;
  return com;
}

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ComInit();
    ModemLineInit();
  }
  void TearDown() override {
    // Ports are closed while the hardware model still exists, and the test's own ends go last. A
    // test that closes its end early sets the descriptor to -1 so it is not closed twice here.
    for (uint8_t port = 0; port < kComPortCount; ++port) ComClose(port, false);
    HardwareShutdown();
    if (master >= 0) close(master);
    if (client >= 0) close(client);
  }

  void OpenPty() {
    int slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    std::string error;
    ASSERT_TRUE(InitWith(DeviceSetting(name), &error)) << error;
  }

  // A listening line on an ephemeral port with a caller already dialling.
  void ListenAndCall(bool raw) {
    std::string error;
    ASSERT_TRUE(InitWith(ListenSetting(raw), &error)) << error;
    // The configuration holds a single line, so it is at index 0. The cast gives null if that line
    // is not a socket line.
    auto* line = dynamic_cast<SocketLine*>(TheBoard().lines[0].get());
    ASSERT_NE(line, nullptr);
    client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(line->ListeningPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a loopback connect from the listen queue, so this returns before the
    // line has accepted the call.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }

  int master = -1;
  int client = -1;
};

TEST_F(LineTest, PtyCarriesBytesBothWaysAtTheProgrammedFormat) {
  OpenPty();
  // A pty keeps 8 bits without parity whatever it is asked; stop bits and
  // speed show that the line control register reached it.
  ComOpen(1, 9600, 0, 8, 2, 4096, 4096);
  termios t;
  // On a pty the master reports the settings made on the slave side, so this reads what the line
  // programmed.
  ASSERT_EQ(tcgetattr(master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_lflag & ECHO, 0u);
  EXPECT_TRUE(ComCarrier(1));

  ComPutString(1, "Welcome|\xDB\xFF");
  // The '|' goes out as a CR, while the bytes above 127 pass unchanged: 7 + 1 + 2 = 10 bytes.
  EXPECT_EQ(ReadFromOtherEnd(master, 10), "Welcome\r\xDB\xFF");

  ASSERT_EQ(write(master, "ab\xFF\r", 4), 4);
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 4; }));
  // The CR must not turn into LF and 255 must not be doubled, as terminal input processing could
  // do.
  EXPECT_EQ(TakeReceived(1), "ab\xFF\r");
}

TEST_F(LineTest, PtyHangUpDropsTheCarrier) {
  OpenPty();
  ComOpen(1, 2400, 0, 8, 1, 4096, 4096);
  ASSERT_TRUE(ComCarrier(1));
  close(master);
  master = -1;
  EXPECT_TRUE(ServiceUntil([] { return !ComCarrier(1); }));
  EXPECT_EQ(ComModemStatus(1) & 0x80, 0) << "the modem-status interrupt saw it too";
}

TEST_F(LineTest, ListeningLineAnswersOnOpenAndSpeaksTelnet) {
  ListenAndCall(false);
  EXPECT_FALSE(ComCarrier(1)) << "no call is taken before the door raises DTR";
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  EXPECT_TRUE(ComCarrier(1));

  // WILL ECHO, WILL SUPPRESS-GO-AHEAD and DO SUPPRESS-GO-AHEAD, three bytes each.
  const std::string opening = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";
  // The literal is split because B is a hex digit and would otherwise join the \xFF escape. Telnet
  // doubles a 255 in data, so these three bytes go out as four after the nine of the opening.
  ComPutString(1, "A\xFF" "B");
  EXPECT_EQ(ReadFromOtherEnd(client, opening.size() + 4), opening + "A\xFF\xFF" "B");

  // Keys with the CR NUL and CR LF of telnet clients, an escaped 255, a
  // sub-negotiation, and requests: DO ECHO is already in effect, terminal
  // type (24) is refused.
  const std::string in = std::string("x\r\0y\r\nz", 7) + "\xFF\xFD\x01\xFF\xFD\x18" +
                         "\xFF\xFA\x18\x01\xFF\xF0" + "\xFF\xFF" + "w";
  ASSERT_EQ(write(client, in.data(), in.size()), ssize_t(in.size()));
  // Seven bytes remain: x, CR, y, CR, z, one 255 and w. The NUL and LF after the CRs, the requests
  // and the sub-negotiation are stripped.
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 7; }));
  EXPECT_EQ(TakeReceived(1), "x\ry\rz\xFFw");
  // The only reply is WONT 24; answering DO ECHO as well would put other bytes in front of it.
  EXPECT_EQ(ReadFromOtherEnd(client, 3), "\xFF\xFC\x18");
}

TEST_F(LineTest, CallerHangingUpDropsTheCarrier) {
  ListenAndCall(true);
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  ComPutString(1, "\xFFraw");
  EXPECT_EQ(ReadFromOtherEnd(client, 4), "\xFFraw") << "a raw line escapes nothing";
  close(client);
  client = -1;
  EXPECT_TRUE(ServiceUntil([] { return !ComCarrier(1); }));
}

TEST_F(LineTest, DroppingDtrEndsTheCallAndKeepingItDoesNot) {
  ListenAndCall(true);
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  ComClose(1, false);
  // The client does not dial again, so the carrier seen next can only belong to the first call.
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  EXPECT_TRUE(ComCarrier(1)) << "closing with DTR kept keeps the call";
  ComPutString(1, "bye");
  ComClose(1, true);
  EXPECT_EQ(ReadFromOtherEnd(client, 3), "bye") << "queued bytes go out before the hang-up";
  char c;
  pollfd p{client, POLLIN, 0};
  // End of file also counts as readable, so poll wakes for the hang-up and the read of 0 bytes
  // confirms it.
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(read(client, &c, 1), 0) << "the connection is closed";
}

TEST_F(LineTest, ALentLineIsLeftToTheProgram) {
  ListenAndCall(true);
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  // DTR is kept here; dropping it would end the call before it could be lent.
  ComClose(1, false);
  int fd = HardwareLendLine();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the program gets a blocking descriptor";
  ASSERT_EQ(write(client, "zmodem", 6), 6);
  // The bytes are already on their way, so these passes give the model every chance to take them.
  // The read below must still find all six.
  for (int i = 0; i < 50; ++i) HardwareService();
  char buffer[16];
  ASSERT_EQ(read(fd, buffer, sizeof buffer), 6) << "not one byte was taken by the model";
  ASSERT_EQ(write(fd, "ok", 2), 2);
  EXPECT_EQ(ReadFromOtherEnd(client, 2), "ok");
  // The line is handed back before the port is reopened; the Q then has to arrive through the
  // driver again.
  HardwareReturnLine();
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  ASSERT_EQ(write(client, "Q", 1), 1);
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 1; }));
  EXPECT_EQ(ComGetByte(1), 'Q');
}

TEST_F(LineTest, ALocalSessionNeverWaitsForACaller) {
  std::string error;
  ASSERT_TRUE(InitWith(ListenSetting(false), &error)) << error;
  // Nobody dials in this test, so an open of port 0 that waited for a call would get none.
  ComOpen(0, 0, 0, 8, 1, 4096, 4096);
  HardwareService();
  ComClose(0, false);
  EXPECT_EQ(HardwareLendLine(), -1);
}

struct BadLine {
  const char* what;
  ComSetting com;
  // A fragment the error must contain, so that it points at the offending setting.
  const char* mentions;
};

TEST_F(LineTest, ALineThatCannotBeSetUpIsAClearError) {
  ComSetting missing = DeviceSetting("/dev/no-such-tty");
  ComSetting notTty = DeviceSetting("/dev/null");
  ComSetting badHost = ListenSetting(false);
  // No part of an IPv4 address can exceed 255, so this cannot be parsed as one.
  badHost.host = "999.1.1.1";
  ComSetting closedFd;
  closedFd.port = 2;
  closedFd.kind = ComSetting::kFd;
  closedFd.fd = 987;
  const BadLine cases[] = {
      {"missing device", missing, "/dev/no-such-tty"},
      {"not a terminal", notTty, "not a terminal"},
      {"bad address", badHost, "999.1.1.1"},
      {"descriptor not open", closedFd, "987"},
  };
  for (const BadLine& c : cases) {
    std::string error;
    // No shutdown runs between the cases, so a failed init must leave the model able to take the
    // next configuration.
    EXPECT_FALSE(InitWith(c.com, &error)) << c.what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("Machine.cfg"), std::string::npos) << error;
  }
}

TEST_F(LineTest, TheBuiltInDefaultDeviceMayBeMissing) {
  MachineConfig config;
  // Built just like the missing device in the test above, which is an error; only the path
  // differs.
  ComSetting com1 = DeviceSetting("/dev/ttyS0");
  config.coms.push_back(com1);
  std::string error;
  // With a usable device the init would succeed anyway and prove nothing about a missing one.
  if (access("/dev/ttyS0", R_OK | W_OK) == 0) GTEST_SKIP() << "this machine has a /dev/ttyS0";
  EXPECT_TRUE(HardwareInit(config, &error)) << error;
}

TEST(Telnet, ReplayingItsOwnAnswersCausesNoFurtherAnswers) {
  // Two answering ends fed each other's replies must fall silent.
  Telnet a(Telnet::Role::kAnswering), b(Telnet::Role::kCalling);
  std::string toB = a.Opening(), toA;
  // Each round swaps the replies of both ends. The limit of 10 ends the test even if they keep
  // answering each other.
  for (int round = 0; round < 10 && !(toA.empty() && toB.empty()); ++round) {
    std::string data, repliesA, repliesB;
    b.Decode(toB, &data, &repliesB);
    a.Decode(toA, &data, &repliesA);
    // Only negotiation is exchanged, so none of it may come out as caller data.
    EXPECT_TRUE(data.empty());
    toA = repliesB;
    toB = repliesA;
  }
  EXPECT_TRUE(toA.empty() && toB.empty()) << "negotiation loops";
}

TEST(Telnet, SequencesSplitAcrossReadsAreStillStripped) {
  Telnet t(Telnet::Role::kAnswering);
  std::string data, replies;
  // One byte per call forces the decoder to remember a pending CR, a pending 255 and an open
  // sub-negotiation between calls. The explicit length 15 keeps the embedded NULs in the string.
  for (char c : std::string("a\r\0\xFF\xFF\xFF\xFA\x1F\x00\x50\xFF\xF0\r\nb", 15)) {
    t.Decode(std::string(1, c), &data, &replies);
  }
  // CR NUL and CR LF each shrink to CR, the doubled 255 becomes one, and the block from FF FA to
  // FF F0 vanishes, leaving five bytes.
  EXPECT_EQ(data, "a\r\xFF\rb");
  EXPECT_EQ(replies, "");
}

}  // namespace
