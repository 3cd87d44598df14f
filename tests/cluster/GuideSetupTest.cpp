// The guide's setup for nodes on several machines, line by line where a run
// can show it: a brick that is a mount point itself is refused and one a
// level below is taken, and a file rewritten in place on one machine (a
// node's Machine.cfg, same size, its port changed) is read with its new
// bytes by a door on the other.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cluster/GlusterVolume.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"

namespace {

class GuideSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = GlusterVolume::WhyNot();
    if (!why.empty()) GTEST_SKIP() << why;
    volume = std::make_unique<GlusterVolume>();
    ASSERT_TRUE(volume->Start()) << volume->error();
  }
  std::unique_ptr<GlusterVolume> volume;
};

TEST_F(GuideSetup, ABrickIsAFolderOneLevelBelowTheMountPointNotTheMountPointItself) {
  // A file system of its own for the brick, as the guide asks for.
  const std::string disk = volume->scratch() + "/disk";
  std::filesystem::create_directories(disk);
  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m"), 0);
  std::string said;
  EXPECT_FALSE(volume->Command("volume create probe 10.231.0.1:" + disk, &said));
  EXPECT_NE(said.find("mount point"), std::string::npos) << said;
  std::filesystem::create_directories(disk + "/bbs");
  EXPECT_TRUE(volume->Command("volume create probe 10.231.0.1:" + disk + "/bbs", &said)) << said;
  EXPECT_TRUE(volume->Command("volume delete probe", &said)) << said;
  umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(GuideSetup, AMachineCfgRewrittenInPlaceOnOneMachineIsReadNewByADoorOnTheOther) {
  // Node 1's directory on the volume, its door run on machine 2.
  HostDoor door(HostDoor::Line::kTelnet, "", volume->mount(2) + "/NODE1", volume->netns(2));
  const std::string old = std::to_string(door.telnetPort());
  const std::string now =
      std::to_string(door.telnetPort() % 2 == 0 ? door.telnetPort() + 1 : door.telnetPort() - 1);
  ASSERT_EQ(old.size(), now.size());
  // Machine 2 has read the file (its cache holds it); machine 1 then
  // writes the same number of bytes over it, in place, as an editor may.
  const std::string text = door.ReadFile("DOOR/Machine.cfg");
  ASSERT_NE(text.find("listen 127.0.0.1:" + old), std::string::npos) << text;
  std::string changed = text;
  changed.replace(changed.find(old), old.size(), now);
  std::ofstream(volume->mount(1) + "/NODE1/DOOR/Machine.cfg", std::ios::binary | std::ios::trunc)
      << changed;
  ASSERT_EQ(FileBytes(volume->brick() + "/NODE1/DOOR/Machine.cfg"), changed);

  ASSERT_TRUE(door.Start(false));
  EXPECT_TRUE(door.WaitForConsole("com1 waits for a call on 127.0.0.1:" + now)) << door.Console();
  EXPECT_EQ(door.Console().find("127.0.0.1:" + old), std::string::npos) << door.Console();
}

}  // namespace
