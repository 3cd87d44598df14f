#include "platform/dos/MachineFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace {

std::string HostDir(const MachineConfig& config, char letter) {
  for (const DriveSetting& drive : config.drives)
    if (drive.letter == letter) return drive.hostDir;
  return "(none)";
}

TEST(MachineFile, LoadingFindsTheFileInAnyCaseAndAnchorsRelativeDrives) {
  TempPattern dir("corvane-machine");
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/MACHINE.CFG";
  std::ofstream(file) << "drive D = files\nconsole = cp437\n";
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(LoadMachineConfig(dir.path, &config, &error)) << error;
  EXPECT_EQ(HostDir(config, 'D'), std::string(dir) + "/files");
  EXPECT_EQ(HostDir(config, 'C'), "/");
  EXPECT_TRUE(config.consoleCp437);

  std::ofstream(file) << "drive D = files\nbogus = 1\n";
  EXPECT_FALSE(LoadMachineConfig(dir.path, &config, &error));
  EXPECT_EQ(error, "Machine.cfg line 2: unknown setting \"bogus\"");
  std::remove(file.c_str());
  ASSERT_TRUE(LoadMachineConfig(dir.path, &config, &error)) << "no Machine.cfg: the defaults";
  EXPECT_EQ(HostDir(config, 'D'), "(none)");
  std::remove(dir);
}

}  // namespace
