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
#include <string>
#include <vector>

#include "handover/DoorInfo.h"
#include "handover/Startup.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "support/FileBytes.h"
#include "support/NodeLogs.h"
#include "support/TempDir.h"
#include "support/TransferScenario.h"
#include "transfer/TransferLog.h"

namespace {

namespace ts = transfer_scenario;

using namespace node_logs;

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

// Node n: its own door directory and uploads on drive C, the BBS and the
// upload list on the shared drive D.
Scenario NodeScenario(int node, const std::string& shared) {
  ts::BbsSetup setup;
  setup.sysopLogs = false;
  setup.fileList = false;
  std::vector<ts::DatedFile> files;
  std::string log;
  for (int i = 1; i <= kUploads; ++i) {
    files.push_back(
        {"UPLOAD/" + UploadName(node, i), std::string(static_cast<std::size_t>(i), 'u')});
    log += ts::Record('R', "C:\\UPLOAD\\" + UploadName(node, i), ' ', Description(node, i));
  }
  Scenario s = ts::MakeScenario(setup, files);
  s.files["DOOR/Corvane.cfg"] =
      "Test BBS\r\n\r\nD:\\BBS\r\nC:\\DOOR\r\nD:\\UPLOAD\r\nY\r\n3\r\nN\r\nN\r\nDOOR\r\n";
  s.files["DOOR/Machine.cfg"] = "drive D = " + shared + "\n";
  s.files["DOOR/Corbim.log"] = log;
  return s;
}

TEST(ManyNodes, SixteenNodesCreditingAtOnceLoseAndTearNoLine) {
  TempPattern pattern("corvane-nodes");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string shared = pattern.path;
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
      bool credited = false;
      {
        // The run's tree goes with the result, before _exit skips every destructor.
        ScenarioResult r = RunScenario(NodeScenario(node, shared), NodeEntry);
        credited = r.exitCode == 0 && ts::LineOf(r.File("DOOR/SFDOORS.DAT"), 12) == "110";
        if (!credited)
          std::fprintf(stderr, "node %d: exit %d %s\n", node, r.exitCode, r.failure.c_str());
      }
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a node failed or was not credited";
  }

  ExpectWholeAndInOrder(
      {FileBytes(shared + "/UPLOAD/Sffiles.bbs"), "", FileBytes(shared + "/BBS/Callers.log"),
       ts::kCallersHead, FileBytes(shared + "/BBS/Heysysop.log")},
      kNodes, true);
  ASSERT_EQ(std::system(("rm -rf " + shared).c_str()), 0);
}

}  // namespace
