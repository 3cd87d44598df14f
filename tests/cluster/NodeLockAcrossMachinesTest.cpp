// One door a node directory across machines: a node's directory on the
// shared volume, its door running on one machine, and a second door
// started there from the other machine.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cluster/GlusterVolume.h"
#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HandStartedDoor.h"
#include "support/HostDoor.h"

namespace {

struct DoorRun {
  int code = -1;
  std::string heard;
};

// corvane in dir on the machine of netns, its caller a socket of its own
// as descriptor 3, its stderr into errorFile; waits for it to end. A door
// that greets its caller was let in, and is killed there.
DoorRun RunDoorOn(const std::string& netns, const std::string& dir, const std::string& errorFile) {
  HandStartedDoor door(dir, errorFile, netns);
  if (door.Hears("to continue !")) kill(door.pid, SIGKILL);
  DoorRun run;
  run.code = door.Wait();
  run.heard = door.heard;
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
