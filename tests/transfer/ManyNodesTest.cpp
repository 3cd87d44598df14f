// Sixteen nodes of one BBS credit their uploads at the same time into the
// shared file list and sysop logs: every line and block arrives whole, once,
// and in its node's order, never torn or mixed with another node's. The file
// list and the sysop's log do not exist yet: the nodes create them together.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/DoorInfo.h"
#include "session/SessionState.h"
#include "session/Startup.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferScenario.h"

namespace {

namespace ts = transfer_scenario;

constexpr int kNodes = 16;
constexpr int kUploads = 100;
constexpr int kSysopEvery = 10;  // every tenth upload is for the sysop only

int gStartFd = -1;  // read end of the pipe all nodes wait on, to start together

// The door's log pass over the node's Corbim.log, once every node is ready.
[[noreturn]] void NodeEntry() {
  char c;
  while (read(gStartFd, &c, 1) > 0) {
  }
  StartSession();
  ProcessTransferLog();
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
}

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string Three(int n) { return std::string(n < 100 ? (n < 10 ? "00" : "0") : "") + std::to_string(n); }
std::string UploadName(int node, int i) { return "N" + Two(node) + "F" + Three(i) + ".ZIP"; }
bool ForSysop(int i) { return i % kSysopEvery == 0; }
std::string Description(int node, int i) {
  return (ForSysop(i) ? "\\Node " : "Node ") + Two(node) + " upload " + Three(i);
}

// Node n: its own door directory and uploads on drive C, the BBS and the
// upload list on the shared drive D.
Scenario NodeScenario(int node, const std::string& shared) {
  ts::BbsSetup setup;
  setup.sysopLogs = false;
  setup.fileList = false;
  std::vector<ts::DatedFile> files;
  std::string log;
  for (int i = 1; i <= kUploads; ++i) {
    files.push_back({"UPLOAD/" + UploadName(node, i), std::string(static_cast<std::size_t>(i), 'u')});
    log += ts::Record('R', "C:\\UPLOAD\\" + UploadName(node, i), ' ', Description(node, i));
  }
  Scenario s = ts::MakeScenario(setup, files);
  s.files["DOOR/Corvane.cfg"] = "Test BBS\r\n\r\nD:\\BBS\r\nC:\\DOOR\r\nD:\\UPLOAD\r\nY\r\n3\r\nN\r\nN\r\nDOOR\r\n";
  s.files["DOOR/Machine.cfg"] = "drive D = " + shared + "\n";
  s.files["DOOR/Corbim.log"] = log;
  return s;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a CR LF text; a CR or LF anywhere else is a torn line.
std::vector<std::string> Lines(const std::string& text, bool* whole) {
  std::vector<std::string> lines;
  *whole = text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    if (line.find_first_of("\r\n") != std::string::npos) *whole = false;
    lines.push_back(line);
    from = end + 2;
  }
  return lines;
}

// Node and upload number of a name made by UploadName, found in a line.
bool FindUpload(const std::string& line, int* node, int* i) {
  const std::size_t at = line.find(".ZIP");
  if (at < 7 || at == std::string::npos || line[at - 7] != 'N' || line[at - 4] != 'F') return false;
  *node = std::atoi(line.substr(at - 6, 2).c_str());
  *i = std::atoi(line.substr(at - 3, 3).c_str());
  return *node >= 1 && *node <= kNodes && *i >= 1 && *i <= kUploads && line.substr(at - 7, 11) == UploadName(*node, *i);
}

// Reads the six-line sysop blocks and (in the caller log) the one-line
// events of a shared log, failing on anything that is neither; gives what
// it found for each node, in order: "e" + number for an event, "b" + number
// for a block.
std::map<int, std::vector<std::string>> ReadSysopLog(const std::string& text, bool withEvents, int skip) {
  std::map<int, std::vector<std::string>> found;
  bool whole = false;
  const std::vector<std::string> lines = Lines(text, &whole);
  EXPECT_TRUE(whole) << "a line of the log was torn";
  const std::string frame = withEvents ? "        " : "    ";
  for (std::size_t k = static_cast<std::size_t>(skip); k < lines.size();) {
    int node = 0, i = 0;
    if (withEvents && FindUpload(lines[k], &node, &i) &&
        lines[k] == "        " + UploadName(node, i) + "  was successfully uploaded using Corvane") {
      found[node].push_back("e" + std::to_string(i));
      ++k;
      continue;
    }
    const bool block = k + 6 <= lines.size() && lines[k] == "  " &&
                       lines[k + 1] == frame + ">>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<" &&
                       FindUpload(lines[k + 2], &node, &i) &&
                       lines[k + 3].find(Description(node, i)) != std::string::npos &&
                       lines[k + 4].find(">>>>>") == frame.size() &&
                       lines[k + 4].find("USING CORVANE") != std::string::npos && lines[k + 5] == "  ";
    if (!block) {
      ADD_FAILURE() << "line " << k + 1 << " is neither a whole event nor a whole block: " << lines[k];
      return found;
    }
    found[node].push_back("b" + std::to_string(i));
    k += 6;
  }
  return found;
}

TEST(ManyNodes, SixteenNodesCreditingAtOnceLoseAndTearNoLine) {
  char pattern[] = "/tmp/corvane-nodes-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string shared = pattern;
  ASSERT_EQ(std::system(("mkdir -p " + shared + "/BBS " + shared + "/UPLOAD").c_str()), 0);
  std::ofstream(shared + "/BBS/Callers.log", std::ios::binary) << ts::kCallersHead;

  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      gStartFd = start[0];
      ScenarioResult r = RunScenario(NodeScenario(node, shared), NodeEntry);
      const bool credited = r.exitCode == 0 && ts::LineOf(r.File("DOOR/SFDOORS.DAT"), 12) == "110";
      if (!credited) std::fprintf(stderr, "node %d: exit %d %s\n", node, r.exitCode, r.failure.c_str());
      std::fflush(stderr);
      _exit(credited ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    nodes.push_back(pid);
  }
  close(start[0]);
  close(start[1]);  // every node starts its log pass now
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed or was not credited";
  }

  // The file list: each node's ordinary uploads in its order.
  bool whole = false;
  const std::vector<std::string> list = Lines(ReadAll(shared + "/UPLOAD/Sffiles.bbs"), &whole);
  EXPECT_TRUE(whole);
  std::map<int, std::vector<int>> listed;
  for (std::size_t k = 0; k < list.size(); ++k) {
    int node = 0, i = 0;
    ASSERT_TRUE(FindUpload(list[k], &node, &i)) << list[k];
    EXPECT_EQ(list[k].substr(0, 12), UploadName(node, i) + " ") << list[k];
    EXPECT_EQ(list[k].size(), 73u) << list[k];
    EXPECT_EQ(list[k].substr(33), Description(node, i) + std::string(40 - Description(node, i).size(), ' '))
        << list[k];
    listed[node].push_back(i);
  }
  std::vector<int> ordinary;
  for (int i = 1; i <= kUploads; ++i) {
    if (!ForSysop(i)) ordinary.push_back(i);
  }
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(listed[node], ordinary) << "node " << node;

  // The caller log: each upload's event, a block before each sysop upload's.
  std::vector<std::string> logged, blocks;
  for (int i = 1; i <= kUploads; ++i) {
    if (ForSysop(i)) {
      logged.push_back("b" + std::to_string(i));
      blocks.push_back("b" + std::to_string(i));
    }
    logged.push_back("e" + std::to_string(i));
  }
  const std::string callers = ReadAll(shared + "/BBS/Callers.log");
  ASSERT_EQ(callers.compare(0, ts::kCallersHead.size(), ts::kCallersHead), 0);
  auto callerEntries = ReadSysopLog(callers, true, 1);
  auto sysopEntries = ReadSysopLog(ReadAll(shared + "/BBS/Heysysop.log"), false, 0);
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(callerEntries[node], logged) << "node " << node;
    EXPECT_EQ(sysopEntries[node], blocks) << "node " << node;
  }
  ASSERT_EQ(std::system(("rm -rf " + shared).c_str()), 0);
}

}  // namespace
