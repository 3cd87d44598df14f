// The launch recipes of examples/, run as the guide shows them: the
// wrapper scripts start the real binary (found on PATH) for a caller on a
// socket, and the caller goes through the door to the BBS and back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"

namespace fs = std::filesystem;

namespace {

const std::string kExamples = std::string(CORVANE_SOURCE_DIR) + "/examples";

long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The caller's side of a socket: reads until text shows, or the time is up.
struct Caller {
  int fd = -1;
  std::string seen;
  bool closed = false;
  bool WaitFor(const std::string& text, int timeoutMs = 10000) {
    long deadline = NowMs() + timeoutMs;
    while (seen.find(text) == std::string::npos && !closed) {
      long left = deadline - NowMs();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) != 1) continue;
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) closed = true;
      if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Enter at the welcome screen, Q at the main menu: back to the BBS.
  void VisitAndQuit() {
    ASSERT_TRUE(WaitFor("<Enter>")) << seen;
    Send(std::string("\r\0", 2));
    ASSERT_TRUE(WaitFor("Press Key")) << seen;
    Send("Q");
    EXPECT_TRUE(WaitFor("Returning to Spitfire.BBS !")) << seen;
  }
};

// Runs program with args; the wrapper finds corvane on PATH. setup runs in
// the child before the exec (to place descriptors).
template <typename Setup>
pid_t RunProgram(const std::string& program, const std::vector<std::string>& args, Setup setup) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string path = fs::path(CORVANE_BINARY).parent_path().string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    setup();
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    ExecOrExit(command, 127);
  }
  return pid;
}

int WaitExit(pid_t pid, int timeoutMs = 15000) {
  long deadline = NowMs() + timeoutMs;
  int status = 0;
  while (NowMs() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

// In a child, before the exec: the console as a BBS leaves it for a door
// without a sysop: no keys, and what it shows into a log.
void ConsoleInto(const std::string& log) {
  int null = open("/dev/null", O_RDWR);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
}

// The test's BBS tree with the caller's line as the descriptor the
// wrappers leave at 3.
void OnDescriptor3(HostDoor& bbs, const std::string& doorDir = "DOOR") {
  bbs.WriteFile(doorDir + "/Machine.cfg", "drive C = " + bbs.root() + "\ncom1 = fd 3\n");
}

// A node directory beside DOOR: the same caller and areas, line 4 of
// Corvane.cfg naming the node's directory, and com1 as given.
void AddNode(HostDoor& bbs, const std::string& dir, const std::string& com1 = "com1 = fd 3") {
  std::string settings = bbs.ReadFile("DOOR/Corvane.cfg");
  settings.replace(settings.find("C:\\DOOR"), 7, "C:\\" + dir);
  bbs.WriteFile(dir + "/Corvane.cfg", settings);
  bbs.WriteFile(dir + "/SFDOORS.DAT", bbs.ReadFile("DOOR/SFDOORS.DAT"));
  bbs.WriteFile(dir + "/Corfiles.cfg", bbs.ReadFile("DOOR/Corfiles.cfg"));
  bbs.WriteFile(dir + "/Machine.cfg", "drive C = " + bbs.root() + "\n" + com1 + "\n");
}

}  // namespace

// corvane-fd: the BBS hands the socket over as descriptor 7 or 15 and
// keeps the console (here a log). corvane-inetd: the socket is stdin and stdout and
// the wrapper sends the console to the log it is given.
TEST(Launch, AWrapperMovesTheCallersSocketToDescriptor3) {
  struct Case {
    const char* wrapper;
    bool onStdio;
    int fd;               // where corvane-fd is given the socket
    bool door32 = false;  // DOOR32.SYS names descriptor 15 for a door32 line
  };
  // 15: a descriptor of two digits, which some shells cannot redirect.
  for (const Case& c : {Case{"corvane-fd", false, 7}, Case{"corvane-fd", false, 15},
                        Case{"corvane-fd", false, 15, true}, Case{"corvane-inetd", true, 0}}) {
    SCOPED_TRACE(std::string(c.wrapper) + " " + std::to_string(c.fd) + (c.door32 ? " door32" : ""));
    HostDoor bbs;
    OnDescriptor3(bbs);
    if (c.door32) {
      // The descriptor the wrapper was given stays open for the file to name.
      bbs.WriteFile("DOOR/Machine.cfg",
                    "drive C = " + bbs.root() + "\ndrop file = DOOR32.SYS\ncom1 = door32 raw\n");
      bbs.WriteFile(
          "DOOR/DOOR32.SYS",
          FileBytes(CORVANE_SOURCE_DIR "/tests/program/samples/synchronet-11-lines-LF.DOOR32.SYS"));
    }
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string door = bbs.root() + "/DOOR", console = bbs.root() + "/console.log";
    const std::string errors = bbs.root() + "/wrapper-stderr.txt";
    const std::vector<std::string> args =
        c.onStdio ? std::vector<std::string>{door, console}
                  : std::vector<std::string>{std::to_string(c.fd), door};
    pid_t pid = RunProgram(kExamples + "/" + c.wrapper, args, [&] {
      if (c.onStdio) {
        int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        dup2(log, 2);
      } else {
        dup2(pair[1], c.fd);
        ConsoleInto(console);
      }
      close(pair[0]);
      // Under make the test may inherit more descriptors, and the pair's end
      // can be the wrapper's descriptor itself.
      if (c.onStdio || pair[1] != c.fd) close(pair[1]);
    });
    close(pair[1]);
    Caller caller{pair[0], {}};
    caller.VisitAndQuit();
    EXPECT_EQ(WaitExit(pid), 0) << FileBytes(console);
    EXPECT_NE(FileBytes(console).find("Working"), std::string::npos)
        << "the console went to the log";
    EXPECT_EQ(caller.seen.find("Working"), std::string::npos) << "the console is not the caller's";
    EXPECT_EQ(FileBytes(errors), "");
    close(pair[0]);
  }
}

// socat starts the program for each connection the way inetd (and a
// systemd socket unit with Accept=yes) does; the command is the unit's
// ExecStart line with the example paths made this test's. Three calls at
// once on two nodes: two sessions, each crediting its upload to its own
// node, and one caller told that every node is busy; then a node is free
// again for the next call.
TEST(Launch, TheSystemdUnitsLauncherGivesEachCallANodeAndTellsTheThirdAllAreBusy) {
  if (system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat is not installed";
  const std::string unit = FileBytes(kExamples + "/corvane@.service");
  std::size_t at = unit.find("ExecStart=");
  ASSERT_NE(at, std::string::npos);
  std::string command = unit.substr(at + 10, unit.find('\n', at) - at - 10);
  ASSERT_NE(command.find("--nodes /srv/bbs 2"), std::string::npos) << command;
  HostDoor bbs;
  for (int node = 1; node <= 2; ++node) {
    const std::string dir = "NODE" + std::to_string(node);
    AddNode(bbs, dir, "com1 = fd 3 answer\nlog = ../events.log");
    const std::string upload = "NODE" + std::to_string(node) + ".ZIP";
    bbs.UseStandIn("file ../UPLOADS/" + upload + " 1000\nrecord R ok C:\\UPLOADS\\" + upload +
                       " From node " + std::to_string(node) + "\n",
                   dir);
  }
  for (auto [from, to] : {std::pair<std::string, std::string>{"/usr/local/bin", kExamples},
                          {"/srv/bbs", bbs.root()}}) {
    for (std::size_t p; (p = command.find(from)) != std::string::npos;)
      command.replace(p, from.size(), to);
  }
  const int port = FreeLoopbackPort();
  const std::string listen =
      "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
  pid_t socat = RunProgram("/usr/bin/env", {"socat", listen, "EXEC:" + command + ",nofork"}, [] {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
  });
  const EndedOnExit endSocat{socat};
  auto dial = [&] {
    int fd = -1;
    for (long deadline = NowMs() + 5000; fd < 0 && NowMs() < deadline;) {
      fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        fd = -1;
        usleep(20000);
      }
    }
    return fd;
  };
  Caller first{dial(), {}}, second{dial(), {}};
  ASSERT_GE(first.fd, 0) << "socat did not answer";
  ASSERT_TRUE(first.WaitFor("<Enter>")) << first.seen;
  ASSERT_TRUE(second.WaitFor("<Enter>")) << second.seen;
  Caller third{dial(), {}};
  EXPECT_TRUE(third.WaitFor("all nodes busy\r\n", HostDoor::kPatienceMs)) << third.seen;
  EXPECT_TRUE(third.WaitFor("\x01\x02never", 5000) || third.closed)
      << "the busy call is hung up on";
  EXPECT_TRUE(third.closed);
  for (Caller* caller : {&first, &second}) {
    caller->Send(std::string("\r\0", 2));
    ASSERT_TRUE(caller->WaitFor("Press Key")) << caller->seen;
    caller->Send("B");
    ASSERT_TRUE(caller->WaitFor("Thanks for Sending", HostDoor::kPatienceMs)) << caller->seen;
    // The menu after it is the one to wait for, and it may have come in
    // the same read.
    caller->seen.erase(0, caller->seen.find("Thanks for Sending"));
  }
  for (Caller* caller : {&first, &second}) {
    ASSERT_TRUE(caller->WaitFor("Press Key, <")) << caller->seen;
    caller->Send("Q");
    ASSERT_TRUE(caller->WaitFor("Returning to Spitfire.BBS !")) << caller->seen;
  }
  // The next call finds a node free again.
  Caller fourth{dial(), {}};
  fourth.VisitAndQuit();
  for (Caller* caller : {&first, &second, &third, &fourth}) close(caller->fd);

  const std::string list = bbs.ReadFile("UPLOADS/Sffiles.bbs");
  for (int node = 1; node <= 2; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    const std::string dir = "NODE" + std::to_string(node);
    EXPECT_NE(list.find(dir + ".ZIP       1,000  "), std::string::npos) << list;
    const std::string drop = bbs.ReadFile(dir + "/SFDOORS.DAT");
    EXPECT_NE(drop.find("\r\n6\r\n"), std::string::npos)
        << "the node's caller is credited with one upload: " << drop;
  }
  EXPECT_NE(FileBytes(bbs.root() + "/console.log").find("Working"), std::string::npos);
  // The refused call has its line in the nodes' event log, under the BBS
  // root, as no node took it.
  const std::string events = bbs.ReadFile("events.log");
  EXPECT_NE(events.find(" " + bbs.root() + " \"-\" end: all 2 nodes busy (exit code 75)\n"),
            std::string::npos)
      << events;
}

// corvane-node runs the node it is given, or with --nodes the first free
// one: node 1 by its number, then the first free of two, which is node 2
// while node 1's door runs.
TEST(Launch, NodesInDirectoriesOfTheirOwnRunSideBySide) {
  HostDoor bbs;
  std::vector<pid_t> doors;
  std::vector<int> callers;
  const std::vector<std::vector<std::string>> launches = {{bbs.root(), "1"},
                                                          {"--nodes", bbs.root(), "2"}};
  for (int node = 1; node <= 2; ++node) AddNode(bbs, "NODE" + std::to_string(node));
  Caller first{-1, {}}, second{-1, {}};
  for (int node = 1; node <= 2; ++node) {
    const std::string dir = "NODE" + std::to_string(node);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string console = bbs.root() + "/" + dir + "/console.log";
    doors.push_back(RunProgram(kExamples + "/corvane-node", launches[node - 1], [&] {
      dup2(pair[1], 3);
      ConsoleInto(console);
    }));
    close(pair[1]);
    callers.push_back(pair[0]);
    // Node 1's door holds its node before the launch that looks for a free one.
    if (node == 1) {
      first.fd = pair[0];
      ASSERT_TRUE(first.WaitFor("<Enter>")) << first.seen;
    }
  }
  // Both doors are up before either caller leaves.
  second.fd = callers[1];
  ASSERT_TRUE(second.WaitFor("<Enter>")) << second.seen;
  first.VisitAndQuit();
  second.VisitAndQuit();
  for (int node = 1; node <= 2; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    EXPECT_EQ(WaitExit(doors[node - 1]), 0);
    EXPECT_TRUE(fs::exists(bbs.root() + "/NODE" + std::to_string(node) + "/Corfile.dat"))
        << "each node's door writes its own files";
    close(callers[node - 1]);
  }
  EXPECT_FALSE(fs::exists(bbs.root() + "/DOOR/Corfile.dat"));
}
