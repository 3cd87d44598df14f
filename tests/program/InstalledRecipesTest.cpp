// The guide's recipes as a sysop runs them: cmake --install into a scratch
// prefix, the installed sample BBS made two nodes by the guide's commands,
// and the guide's socat line answering three calls at once: the real
// telnet client in tmux (single keys act at once, the auto line picks
// UTF-8), a second caller on the other node, and a third told that every
// node is busy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (std::size_t p = 0; (p = text->find(from, p)) != std::string::npos; p += to.size())
    text->replace(p, from.size(), to);
}

// The guide's code block that holds marker, without its fences.
std::string GuideBlock(const std::string& guide, const std::string& marker) {
  std::size_t at = guide.find(marker);
  if (at == std::string::npos) return "";
  std::size_t open = guide.rfind("```\n", at);
  std::size_t close = guide.find("```", at);
  if (open == std::string::npos || close == std::string::npos) return "";
  return guide.substr(open + 4, close - open - 4);
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = HostDoor::kPatienceMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A caller on a plain socket: reads what the door sends.
struct SocketCaller {
  int fd = -1;
  std::string seen;
  bool closed = false;
  explicit SocketCaller(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) closed = true;
  }
  ~SocketCaller() { close(fd); }
  bool Hears(const std::string& text) {
    return WaitUntil([&] {
             pollfd p{fd, POLLIN, 0};
             if (!closed && poll(&p, 1, 0) == 1) {
               char buffer[4096];
               ssize_t n = read(fd, buffer, sizeof buffer);
               if (n <= 0) closed = true;
               if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
             }
             return seen.find(text) != std::string::npos || closed;
           }) &&
           seen.find(text) != std::string::npos;
  }
  void Send(const std::string& bytes) { (void)!write(fd, bytes.data(), bytes.size()); }
};

// A tmux server of the test's own, ended by its process id.
struct Tmux {
  std::string socket;
  pid_t server = -1;
  std::string Run(const std::string& args) {
    return CommandOutput("tmux -S " + Quote(socket) + " " + args + " 2>&1");
  }
  std::string Screen() { return Run("capture-pane -p -t caller"); }
  ~Tmux() {
    if (server > 0) kill(server, SIGKILL);
  }
};

}  // namespace

TEST(InstalledRecipes, TheGuidesSocatLineGivesTwoCallsANodeEachAndTellsTheThirdAllAreBusy) {
  for (const char* tool : {"socat", "telnet", "tmux"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempPattern pattern("corvane-recipes");
  const fs::path scratch = mkdtemp(pattern);
  const std::string prefix = (scratch / "prefix").string(), root = (scratch / "srv-bbs").string();
  const std::string log = CommandOutput("cmake --install '" + std::string(CORVANE_BUILD_DIR) +
                                        "' --prefix '" + prefix + "' 2>&1; echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const std::string guide = FileBytes(prefix + "/share/doc/corvane/docs/SYSOP.md");
  const int port = FreeLoopbackPort();
  auto asHere = [&](std::string text) {
    ReplaceAll(&text, "/usr/local", prefix);
    ReplaceAll(&text, "/srv/bbs", root);
    ReplaceAll(&text, "2323", std::to_string(port));
    return text;
  };

  // The sample BBS as two nodes, by the guide's commands; its Machine.cfg
  // names drive C where the sysop copied it, here the scratch root.
  const std::string nodes =
      GuideBlock(guide, "cp -R /usr/local/share/doc/corvane/examples/bbs /srv/bbs");
  ASSERT_FALSE(nodes.empty()) << "the guide's commands for two nodes";
  ASSERT_EQ(system(("sh -ec " + Quote(asHere(nodes))).c_str()), 0) << nodes;
  for (const char* node : {"NODE1", "NODE2"}) {
    std::string machine = FileBytes(root + "/" + node + "/Machine.cfg");
    ASSERT_NE(machine.find("com1 = fd 3 answer auto"), std::string::npos) << machine;
    std::ofstream(root + "/" + node + "/Machine.cfg") << asHere(machine);
    ASSERT_NE(
        FileBytes(root + "/" + node + "/Corvane.cfg").find(std::string("\r\nC:\\") + node + "\r\n"),
        std::string::npos);
  }

  const std::string socatLine = GuideBlock(guide, "socat TCP-LISTEN:2323");
  ASSERT_FALSE(socatLine.empty()) << "the guide's socat line";
  pid_t socat = fork();
  if (socat == 0) {
    setpgid(0, 0);
    ExecOrExit({"sh", "-c", "exec " + asHere(socatLine)}, 127);
  }
  const EndedOnExit endSocat{socat};
  ASSERT_TRUE(WaitUntil(
      [&] {
        return CommandOutput("ss -ltn 2>/dev/null").find(":" + std::to_string(port) + " ") !=
               std::string::npos;
      },
      5000))
      << "socat does not listen";

  // The first caller: the real telnet client in an 80x25 UTF-8 terminal.
  Tmux tmux{(scratch / "tmux.sock").string()};
  // The pane stays once telnet has ended, to show how the call ended.
  tmux.Run("-f /dev/null new-session -d -s caller -x 80 -y 25 " +
           Quote("telnet 127.0.0.1 " + std::to_string(port)) +
           " \\; set-option -w -t caller remain-on-exit on");
  tmux.server = std::atoi(tmux.Run("display -p -t caller '#{pid}'").c_str());
  ASSERT_GT(tmux.server, 0);
  ASSERT_TRUE(WaitUntil([&] { return tmux.Screen().find("to continue !") != std::string::npos; }))
      << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("\u2588\u2588"), std::string::npos)
      << "the auto line picked UTF-8: " << tmux.Screen();

  SocketCaller second(port);
  ASSERT_TRUE(second.Hears("to continue !")) << second.seen;
  SocketCaller third(port);
  EXPECT_TRUE(third.Hears("all nodes busy\r\n")) << third.seen;
  EXPECT_TRUE(WaitUntil([&] { return third.closed || (third.Hears("\x01never"), third.closed); }))
      << "hung up on";

  // Single keys act at once: Enter, then L alone opens the file menu.
  tmux.Run("send-keys -t caller Enter");
  ASSERT_TRUE(WaitUntil([&] { return tmux.Screen().find("Press Key, <") != std::string::npos; }))
      << tmux.Screen();
  tmux.Run("send-keys -t caller L");
  ASSERT_TRUE(WaitUntil([&] {
    return tmux.Screen().find("Current File Area is") != std::string::npos;
  })) << "L without Enter: "
      << tmux.Screen();
  tmux.Run("send-keys -t caller R");
  ASSERT_TRUE(WaitUntil([&] { return tmux.Screen().find("Press Key, <") != std::string::npos; }))
      << tmux.Screen();
  tmux.Run("send-keys -t caller Q");
  EXPECT_TRUE(WaitUntil([&] {
    return tmux.Screen().find("Connection closed by foreign host.") != std::string::npos;
  })) << tmux.Screen();

  second.Send(std::string("\r\0", 2));
  ASSERT_TRUE(second.Hears("Press Key, <")) << second.seen;
  second.Send("Q");
  EXPECT_TRUE(second.Hears("Returning to Spitfire")) << second.seen;
  for (const char* node : {"NODE1", "NODE2"}) {
    EXPECT_TRUE(fs::exists(root + "/" + node + "/Corfile.dat"))
        << node << " had a session of its own";
  }
  const std::string console = FileBytes(root + "/console.log");
  EXPECT_NE(console.find("corvane: all 2 nodes under " + root + " are in use (all nodes busy)"),
            std::string::npos)
      << console;
  // Each session's console is in its node's own log, none in the shared one.
  for (const char* node : {"NODE1", "NODE2"}) {
    const std::string own = FileBytes(root + "/" + node + "/console.log");
    EXPECT_NE(own.find("Working, Please wait a Second!"), std::string::npos) << node << ": " << own;
  }
  EXPECT_EQ(console.find("Working, Please wait a Second!"), std::string::npos) << console;
  fs::remove_all(scratch);
}
