// One door a node directory across machines: a node's directory on the
// shared volume, its door running on one machine, and a second door
// started there from the other machine.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cluster/GlusterVolume.h"
#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"

namespace {

struct DoorRun {
  int code = -1;
  std::string heard;
};

// corvane in dir on the machine of netns, its caller a socket of its own
// as descriptor 3, its stderr into errorFile; waits for it to end.
DoorRun RunDoorOn(const std::string& netns, const std::string& dir, const std::string& errorFile) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  pid_t pid = fork();
  if (pid == 0) {
    int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(122);
    if (chdir(dir.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    dup2(pair[1], 3);
    ExecOrExit({CORVANE_BINARY}, 121);
  }
  close(pair[1]);
  DoorRun run;
  int status = 0;
  for (int i = 0; i < 2000 && run.code < 0; ++i) {
    pollfd p{pair[0], POLLIN, 0};
    if (poll(&p, 1, 10) == 1) {
      char buffer[4096];
      ssize_t n = read(pair[0], buffer, sizeof buffer);
      if (n > 0) run.heard.append(buffer, static_cast<std::size_t>(n));
      // A door that runs greets its caller: enough to know it was let in.
      if (run.heard.find("to continue !") != std::string::npos) kill(pid, SIGKILL);
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  if (run.code < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(pair[0]);
  return run;
}

}  // namespace

TEST(NodeLockAcrossMachines, ADoorOnTheOtherMachineFindsTheNodeBusyUntilTheFirstEnds) {
  const std::string why = GlusterVolume::WhyNot();
  if (!why.empty()) GTEST_SKIP() << why;
  auto volume = std::make_unique<GlusterVolume>();
  ASSERT_TRUE(volume->Start()) << volume->error();
  const std::string scratch = volume->brick() + "/../lock-test";
  std::filesystem::create_directories(scratch);
  {
    HostDoor first(HostDoor::Line::kInheritedTelnet, "", volume->mount(1) + "/NODE1",
                   volume->netns(1));
    first.ConsoleOnPty();
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitFor("to continue !")) << first.seen() << first.Console();

    const std::string there = volume->mount(2) + "/NODE1/DOOR";
    DoorRun second = RunDoorOn(volume->netns(2), there, scratch + "/stderr.txt");
    EXPECT_EQ(second.code, 75) << second.heard << FileBytes(scratch + "/stderr.txt");
    EXPECT_EQ(second.heard, "node busy\r\n");
    EXPECT_EQ(FileBytes(scratch + "/stderr.txt"),
              "corvane: " + there + " is in use by another door (node busy)\n");

    first.SendAfterPrompt("\r");
    ASSERT_TRUE(first.WaitFor("Press Key, <")) << first.seen();
    first.SendAfterPrompt("Q");
    EXPECT_EQ(first.Wait(), 0) << first.Console();

    // Drive C as the second machine mounts the volume.
    std::ofstream(there + "/Machine.cfg")
        << "drive C = " << volume->mount(2) << "/NODE1\ncom1 = fd 3\n";
    DoorRun after = RunDoorOn(volume->netns(2), there, scratch + "/stderr.txt");
    EXPECT_NE(after.heard.find("to continue !"), std::string::npos)
        << "the node is free once its door ended: " << after.heard
        << FileBytes(scratch + "/stderr.txt");
  }
}
