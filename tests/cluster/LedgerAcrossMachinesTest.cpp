// One caller's ledger across machines: nodes on two machines, each a door
// of its own on the shared GlusterFS volume, all crediting the same caller
// into the one ledger at the volume's top at the same time. Every credit
// arrives once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cluster/GlusterVolume.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"

namespace {

constexpr int kNodesPerMachine = 3;
constexpr int kUploads = 4;

TEST(LedgerAcrossMachines, NodesOnTwoMachinesCreditingOneCallerLoseAndDoubleNothing) {
  const std::string why = GlusterVolume::WhyNot();
  if (!why.empty()) GTEST_SKIP() << why;
  auto volume = std::make_unique<GlusterVolume>();
  ASSERT_TRUE(volume->Start()) << volume->error();

  std::vector<std::unique_ptr<HostDoor>> doors;
  for (int node = 1; node <= 2 * kNodesPerMachine; ++node) {
    const int machine = node <= kNodesPerMachine ? 1 : 2;
    const std::string root = volume->mount(machine) + "/NODE" + std::to_string(node);
    auto door = std::make_unique<HostDoor>(HostDoor::Line::kPty, "", root, volume->netns(machine));
    door->ConsoleOnPty();
    // The ledger at the volume's top, from the node's DOOR directory.
    door->WriteFile("DOOR/Machine.cfg",
                    door->ReadFile("DOOR/Machine.cfg") + "ledger = ../../Corvane.ldg\n");
    std::string script;
    for (int i = 1; i <= kUploads; ++i) {
      const std::string name = "N" + std::to_string(node) + "F" + std::to_string(i) + ".ZIP";
      script += "file ../UPLOADS/" + name + " 1000\n";
      script += "record R ok C:\\UPLOADS\\" + name + " Upload " + std::to_string(i) + "\n";
    }
    script += "file ../FILES/A/GAMES.ZIP 2500\nrecord S ok C:\\FILES\\A\\GAMES.ZIP\n";
    door->UseStandIn(script);
    doors.push_back(std::move(door));
  }
  for (auto& door : doors) {
    ASSERT_TRUE(door->Start());
    ASSERT_TRUE(door->WaitFor("to continue !")) << door->seen() << door->Console();
    door->SendAfterPrompt("\r");
    ASSERT_TRUE(door->WaitFor("Press Key, <")) << door->seen() << door->Console();
  }
  // Every caller's key at once: the nodes credit side by side.
  for (auto& door : doors) door->Send("B");
  for (auto& door : doors) {
    ASSERT_TRUE(door->WaitFor("Updating Your Records")) << door->seen() << door->Console();
    ASSERT_TRUE(door->WaitFor("Press Key, <")) << door->seen() << door->Console();
    door->SendAfterPrompt("Q");
  }
  for (auto& door : doors) EXPECT_EQ(door->Wait(), 0) << door->Console();

  const std::string ledger = FileBytes(volume->mount(1) + "/Corvane.ldg");
  const int nodes = 2 * kNodesPerMachine;
  // Each node: one file and 2,500 bytes today, 4 uploads and 1 download,
  // 4 K up and 2 K down (the door's 1,000-byte kilobytes).
  const std::string counts = "\t" + std::to_string(nodes) + "\t" + std::to_string(2500 * nodes) +
                             "\t" + std::to_string(kUploads * nodes) + "\t" +
                             std::to_string(nodes) + "\t" + std::to_string(4 * nodes) + "\t" +
                             std::to_string(2 * nodes) + "\n";
  EXPECT_NE(ledger.find("\n7\tJOHN CALLER\t"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find(counts), std::string::npos) << counts << "\n" << ledger;
  EXPECT_EQ(ledger.find("JOHN CALLER"), ledger.rfind("JOHN CALLER")) << ledger;
}

}  // namespace
