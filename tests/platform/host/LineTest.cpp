// The host's lines on real ptys and loopback sockets, through the UART
// model and the driver, with the real clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/hardware/Board.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/hardware/PcHardware.h"
#include "platform/host/SocketLine.h"
#include "serial/ComPort.h"
#include "support/Callers.h"
#include "support/DosText.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs service passes (as the wait calls do) until done() or two seconds.
bool ServiceUntil(const std::function<bool()>& done) {
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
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
  ServiceUntil([&] {
    char buffer[512];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, n);
    }
    return got.size() >= want;
  });
  return got;
}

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
  // The line is set up (it listens) at the first write to its UART's line
  // control register, as the door's open makes it, before DTR is raised.
  void ListenAndCall(bool raw) {
    std::string error;
    ASSERT_TRUE(InitWith(ListenSetting(raw), &error)) << error;
    PortOut(kUartBases[0] + 3, 0x03);
    auto* line = dynamic_cast<SocketLine*>(TheBoard().uarts[0].line);
    ASSERT_NE(line, nullptr);
    client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(line->ListeningPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
  ASSERT_EQ(tcgetattr(master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(t.c_lflag & ECHO, 0u);
  EXPECT_TRUE(ComCarrier(1));

  ComPutString(1, "Welcome|\xDB\xFF");
  EXPECT_EQ(ReadFromOtherEnd(master, 10), "Welcome\r\xDB\xFF");

  ASSERT_EQ(write(master, "ab\xFF\r", 4), 4);
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 4; }));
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

  const std::string opening = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";
  ComPutString(1,
               "A\xFF"
               "B");
  EXPECT_EQ(ReadFromOtherEnd(client, opening.size() + 4), opening +
                                                              "A\xFF\xFF"
                                                              "B");

  // Keys with the CR NUL and CR LF of telnet clients, an escaped 255, a
  // sub-negotiation, and requests: DO ECHO is already in effect, terminal
  // type (24) is refused.
  const std::string in = std::string("x\r\0y\r\nz", 7) + "\xFF\xFD\x01\xFF\xFD\x18" +
                         "\xFF\xFA\x18\x01\xFF\xF0" + "\xFF\xFF" + "w";
  ASSERT_EQ(write(client, in.data(), in.size()), ssize_t(in.size()));
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 7; }));
  EXPECT_EQ(TakeReceived(1), "x\ry\rz\xFFw");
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
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  EXPECT_TRUE(ComCarrier(1)) << "closing with DTR kept keeps the call";
  ComPutString(1, "bye");
  EXPECT_TRUE(ServiceUntil([] { return ComTxCount(1) == 0; }));
  ComClose(1, true);
  EXPECT_EQ(ReadFromOtherEnd(client, 3), "bye") << "queued bytes go out before the hang-up";
  char c;
  pollfd p{client, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(read(client, &c, 1), 0) << "the connection is closed";
}

TEST_F(LineTest, ALentLineIsLeftToTheProgram) {
  ListenAndCall(true);
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  ComClose(1, false);
  int fd = HardwareLendLine();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the program gets a blocking descriptor";
  ASSERT_EQ(write(client, "zmodem", 6), 6);
  for (int i = 0; i < 50; ++i) HardwareService();
  char buffer[16];
  ASSERT_EQ(read(fd, buffer, sizeof buffer), 6) << "not one byte was taken by the model";
  ASSERT_EQ(write(fd, "ok", 2), 2);
  EXPECT_EQ(ReadFromOtherEnd(client, 2), "ok");
  HardwareReturnLine();
  ComOpen(1, 9600, 0, 8, 1, 4096, 4096);
  ASSERT_EQ(write(client, "Q", 1), 1);
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 1; }));
  EXPECT_EQ(ComGetByte(1), 'Q');
}

// A loopback listener of the test's own, for lines that call out.
int ListenOnLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, 1);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

bool CanListenOn(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free =
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
  close(fd);
  return free;
}

// A local session programs no UART, so no line is set up: nothing listens,
// and a line that could not be set up at all does not stop it.
TEST_F(LineTest, ALocalSessionSetsUpNoLine) {
  int port;
  close(ListenOnLoopback(&port));
  ComSetting listening = ListenSetting(false);
  listening.tcpPort = port;
  ComSetting missing = DeviceSetting("/dev/no-such-tty");
  ComSetting closedFd;
  closedFd.port = 2;
  closedFd.kind = ComSetting::kFd;
  closedFd.fd = 987;
  for (const ComSetting& com : {listening, missing, closedFd}) {
    SCOPED_TRACE(static_cast<int>(com.kind));
    std::string error;
    ASSERT_TRUE(InitWith(com, &error)) << error;
    ComOpen(0, 0, 0, 8, 1, 4096, 4096);
    HardwareService();
    ComClose(0, false);
    EXPECT_EQ(HardwareLendLine(), -1);
    EXPECT_TRUE(CanListenOn(port)) << "the door took no port";
    HardwareShutdown();
  }
}

TEST_F(LineTest, ConnectingLineCallsOutWhenTheDoorOpensThePort) {
  int port;
  int listener = ListenOnLoopback(&port);
  ComSetting com;
  com.port = 2;
  com.kind = ComSetting::kConnect;
  com.host = "localhost";
  com.tcpPort = port;
  com.raw = true;
  std::string error;
  ASSERT_TRUE(InitWith(com, &error)) << error;
  HardwareService();
  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 50), 0) << "no call before the port is opened";
  ComOpen(2, 19200, 0, 8, 1, 4096, 4096);
  client = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(client, 0);
  EXPECT_TRUE(ComCarrier(2));
  ComPutString(2, "ATA|");
  EXPECT_EQ(ReadFromOtherEnd(client, 4), "ATA\r");
  ASSERT_EQ(write(client, "CONNECT", 7), 7);
  EXPECT_TRUE(ServiceUntil([] { return ComRxCount(2) == 7; }));
  EXPECT_EQ(TakeReceived(2), "CONNECT");
}

struct InheritedCase {
  const char* kind;
  bool socket;
};

TEST_F(LineTest, AnInheritedDescriptorCarriesTheCallAndIsLeftOpen) {
  for (InheritedCase c : {InheritedCase{"socket", true}, InheritedCase{"terminal", false}}) {
    SCOPED_TRACE(c.kind);
    int mine = -1, theirs = -1;
    if (c.socket) {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      mine = pair[0];
      theirs = pair[1];
    } else {
      ASSERT_EQ(openpty(&theirs, &mine, nullptr, nullptr, nullptr), 0);
    }
    ComSetting com;
    com.port = 1;
    com.kind = ComSetting::kFd;
    com.fd = mine;
    com.raw = true;
    std::string error;
    ASSERT_TRUE(InitWith(com, &error)) << error;
    ComOpen(1, 2400, 0, 8, 1, 4096, 4096);
    ComPutString(1, "hi|");
    EXPECT_EQ(ReadFromOtherEnd(theirs, 3), "hi\r");
    ASSERT_EQ(write(theirs, "k", 1), 1);
    EXPECT_TRUE(ServiceUntil([] { return ComRxCount(1) == 1; }));
    EXPECT_EQ(ComGetByte(1), 'k');
    ComClose(1, false);
    HardwareShutdown();
    EXPECT_GE(fcntl(mine, F_GETFD), 0) << "the BBS's descriptor stays open";
    EXPECT_EQ(fcntl(mine, F_GETFL) & O_NONBLOCK, 0) << "and as blocking as the BBS left it";
    close(mine);
    close(theirs);
  }
}

struct BadLine {
  const char* what;
  ComSetting com;
  const char* mentions;
};

TEST_F(LineTest, ALineThatCannotBeSetUpIsAClearError) {
  ComSetting missing = DeviceSetting("/dev/no-such-tty");
  ComSetting notTty = DeviceSetting("/dev/null");
  ComSetting badHost = ListenSetting(false);
  badHost.host = "999.1.1.1";
  ComSetting closedFd;
  closedFd.port = 2;
  closedFd.kind = ComSetting::kFd;
  closedFd.fd = 987;
  int refusedPort;
  close(ListenOnLoopback(&refusedPort));
  ComSetting refused;
  refused.port = 1;
  refused.kind = ComSetting::kConnect;
  refused.host = "127.0.0.1";
  refused.tcpPort = refusedPort;
  const BadLine cases[] = {
      {"connection refused", refused, "cannot connect"},
      {"missing device", missing, "/dev/no-such-tty"},
      {"not a terminal", notTty, "not a terminal"},
      {"bad address", badHost, "999.1.1.1"},
      {"descriptor not open", closedFd, "987"},
  };
  // The machine starts; the door's open of the port sets the line up and
  // ends the process with the reason.
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(InitWith(c.com, &error)) << error;
    EXPECT_EXIT(ComOpen(c.com.port, 2400, 0, 8, 1, 4096, 4096), testing::ExitedWithCode(78),
                std::string("^corvane: Machine.cfg: .*") + c.mentions);
    HardwareShutdown();
  }
}

// Most machines have no usable /dev/ttyS0 or /dev/ttyS1; the built-in
// defaults must still let the door start (a local session needs no port).
TEST_F(LineTest, TheBuiltInDefaultDevicesNeverStopTheMachine) {
  MachineConfig config;
  config.coms.push_back(DeviceSetting("/dev/ttyS0"));
  ComSetting com2 = DeviceSetting("/dev/ttyS1");
  com2.port = 2;
  config.coms.push_back(com2);
  std::string error;
  EXPECT_TRUE(HardwareInit(config, &error)) << error;
}

// The real door on a pty or a telnet line: the port is opened at the
// speed the door information file calls for, and left with DTR up when
// the caller goes back to the BBS.
class DoorOnALineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempPattern pattern("corvane-line");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    int slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // HUPCL set as a BBS may leave it: closing the port would then drop
    // DTR, unless the door clears it.
    termios t;
    tcgetattr(slave, &t);
    t.c_cflag |= HUPCL;
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    slavePath = name;
  }
  void TearDown() override {
    if (door > 0 && waitpid(door, nullptr, WNOHANG) == 0) {
      kill(door, SIGKILL);
      waitpid(door, nullptr, 0);
    }
    if (master >= 0) close(master);
    std::filesystem::remove_all(root);
  }

  void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
    std::ofstream(root + "/" + path, std::ios::binary) << text;
  }

  // A caller on port 1: line 5 is the speed (0 for a local session), line
  // 19 the DTE flag and line 20 the rate the port is opened at when that
  // flag is FALSE.
  void SmallBbs(bool dteFlag, const std::string& speed = "2400") {
    Write("DOOR/Machine.cfg", "drive C = " + root + "\ncom1 = " + slavePath + "\n");
    Write("DOOR/Corvane.cfg", DosLines({"Test BBS", "", "C:\\BBS", "C:\\DOOR", "C:\\UPLOADS", "N",
                                        "3", "N", "N", "DOOR"}));
    Write("DOOR/SFDOORS.DAT",
          DosLines(Changed(kAnn, {{5, speed}, {19, dteFlag ? "TRUE" : "FALSE"}})));
    Write("DOOR/Corfiles.cfg", "C:\\FILES              Files                          0\r\n");
    Write("FILES/Sffiles.bbs", "");
    Write("UPLOADS/Sffiles.bbs", "");
    Write("BBS/Callers.log", "");
    Write("BBS/Heysysop.log", "");
  }

  // The sysop's keys, when given, come on stdin.
  pid_t StartDoor(const std::string& keys = "") {
    Write("keys", keys);
    pid_t pid = fork();
    door = pid;
    if (pid == 0) {
      if (chdir((root + "/DOOR").c_str()) != 0) _exit(97);
      int in = open((root + "/keys").c_str(), O_RDONLY);
      dup2(in, 0);
      int out = open((root + "/console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      execl(CORVANE_BINARY, CORVANE_BINARY, static_cast<char*>(nullptr));
      _exit(98);
    }
    return pid;
  }

  // What the caller's side receives until `until` shows or ms pass.
  std::string CallerReads(const std::string& until, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      char buffer[1024];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n < 0 && errno == EIO) {  // the door has not opened its side (yet, or any more)
        usleep(10000);
        continue;
      }
      if (n <= 0) break;
      received.append(buffer, n);
      if (received.find(until) != std::string::npos) break;
    }
    return received;
  }

  std::string Console() { return FileBytes(root + "/console.txt"); }

  static int WaitExit(pid_t pid, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }

  std::string root;
  std::string slavePath;
  std::string received;
  int master = -1;
  pid_t door = -1;
};

struct OpenSpeedCase {
  bool dteFlag;
  speed_t speed;
};

TEST_F(DoorOnALineTest, TheCallersPortOpensAtItsSpeedAndClosesWithDtrKept) {
  for (OpenSpeedCase c : {OpenSpeedCase{false, B9600}, OpenSpeedCase{true, B2400}}) {
    SCOPED_TRACE(c.dteFlag ? "DTE flag TRUE" : "DTE flag FALSE");
    received.clear();
    SmallBbs(c.dteFlag);
    pid_t door = StartDoor();
    ASSERT_NE(CallerReads("<Enter>", 10000).find("<Enter>"), std::string::npos)
        << received << Console();
    termios t;
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    ASSERT_EQ(write(master, "\r", 1), 1);
    CallerReads("Press Key", 5000);
    ASSERT_EQ(write(master, "Q", 1), 1);
    EXPECT_EQ(WaitExit(door, 10000), 0);
    EXPECT_NE(CallerReads("Returning to Spitfire.BBS !", 1000).find("Returning to Spitfire.BBS !"),
              std::string::npos);
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing the port would have dropped DTR";
  }
}

TEST_F(DoorOnALineTest, ATelnetCallerWhoHangsUpIsCaughtAtTheMenu) {
  SmallBbs(false);
  int port;
  close(ListenOnLoopback(&port));  // a port that was free a moment ago
  Write("DOOR/Machine.cfg",
        "drive C = " + root + "\ncom1 = listen 127.0.0.1:" + std::to_string(port) + "\n");
  StartDoor();
  int caller = -1;
  for (int attempt = 0; attempt < 200 && caller < 0; ++attempt) {
    caller = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(caller);
      caller = -1;
      usleep(20000);
    }
  }
  ASSERT_GE(caller, 0) << Console();
  close(master);
  master = caller;  // the caller's side is read the same way
  std::string seen = CallerReads("<Enter>", 10000);
  EXPECT_EQ(seen.substr(0, 3), "\xFF\xFB\x01") << "the door offers to echo first";
  ASSERT_NE(seen.find("<Enter>"), std::string::npos) << Console();
  // Enter; once the main menu is up and waiting for a key, the line goes
  // dead: the wait's carrier check ends the door.
  ASSERT_EQ(write(caller, "\r\0", 2), 2);
  ASSERT_NE(CallerReads("Press Key, <", 5000).find("Press Key, <"), std::string::npos) << Console();
  close(caller);
  master = -1;
  EXPECT_EQ(WaitExit(door, 10000), 0) << Console();
  EXPECT_NE(Console().find("NO CARRIER, DOOR TERMINATED"), std::string::npos) << Console();
}

// A com line that cannot be set up ends the door with its reason when the
// door opens that port for its caller, before the caller sees anything; a
// local session never sets it up and runs as usual. A setting Machine.cfg
// cannot even say stops the machine before the door starts.
TEST_F(DoorOnALineTest, ABadComLineStopsTheDoorThatOpensItsPort) {
  int busy = socket(AF_INET, SOCK_STREAM, 0);
  int busyPort;
  close(ListenOnLoopback(&busyPort));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(busyPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  const std::string taken = "listen 127.0.0.1:" + std::to_string(busyPort);
  const struct {
    std::string value;
    std::string reason;
  } cases[] = {
      {"/dev/no-such-tty", "cannot open the device: No such file or directory"},
      {"listen 999.1.1.1:2323", "999.1.1.1"},
      {taken, "cannot listen: Address already in use"},
      {"fd 77", "77"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SmallBbs(false);
    Write("DOOR/Machine.cfg", "drive C = " + root + "\ncom1 = " + c.value + "\n");
    StartDoor();
    EXPECT_EQ(WaitExit(door, 10000), 78);
    std::string console = Console();
    EXPECT_NE(console.find("corvane: Machine.cfg line 2: com1 = " + c.value + ": "),
              std::string::npos)
        << console;
    EXPECT_NE(console.find(c.reason), std::string::npos) << console;
    EXPECT_EQ(console.find("Hello, "), std::string::npos) << "no welcome screen: " << console;

    SmallBbs(false, "0");
    Write("DOOR/Machine.cfg", "drive C = " + root + "\ncom1 = " + c.value + "\n");
    StartDoor("\rQ");
    EXPECT_EQ(WaitExit(door, 10000), 0) << Console();
    EXPECT_NE(Console().find("Returning to Spitfire BBS"), std::string::npos) << Console();
    EXPECT_EQ(Console().find("corvane:"), std::string::npos) << Console();
  }
  close(busy);

  SmallBbs(false);
  Write("DOOR/Machine.cfg", "drive C = " + root + "\ncom1 = dial 127.0.0.1:2323\n");
  StartDoor();
  EXPECT_EQ(WaitExit(door, 10000), 78);
  std::string console = Console();
  EXPECT_NE(console.find("Machine.cfg line 2: "), std::string::npos) << console;
  EXPECT_EQ(console.find("Working"), std::string::npos) << "the door did not start: " << console;
}

}  // namespace

// A hang-up request that came before the wait for a caller began (during
// the start-up, or between the notice on stderr and the wait itself) ends
// the wait at once; it must not leave the door waiting for a call forever.
TEST(ListeningLine, AHangUpRequestedBeforeTheWaitEndsIt) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HangUpSignalsInstall();
    raise(SIGTERM);
    std::string error;
    std::unique_ptr<SocketLine> line = SocketLine::Listen("127.0.0.1", 0, true, &error);
    if (!line) _exit(2);
    line->ModemControl(UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
    _exit(3);  // the wait returned instead of ending the process
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 500 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(10000);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the wait for a caller did not end within 5 s of the hang-up request";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << "status " << status << (WIFEXITED(status) ? " (exited)" : "");
}
