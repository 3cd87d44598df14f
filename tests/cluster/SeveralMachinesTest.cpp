// Nodes of one BBS on two machines, sharing the BBS directory on a GlusterFS
// volume served from a third: sixteen real doors, eight on each machine, each
// a caller crediting a hundred uploads through the stand-in transfer program
// into the same file list and sysop logs. Every line and block arrives whole
// and once, in its node's order, and each node's door information file is
// credited once; with the file server gone mid-way, every door ends with its
// run-time error report and nothing is left torn.
#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cluster/GlusterVolume.h"
#include "support/HostDoor.h"
#include "support/NodeLogs.h"

namespace {

using namespace node_logs;

constexpr int kNodesPerMachine = kNodes / 2;
const std::string kCallersHead = "JOHN DOE called at 12:00\r\n";
// How long a door may take to give its run-time error report once the file
// server is gone.
constexpr int kFaultBoundMs = 60000;

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string NodeDir(int node) { return std::string("NODE") + (node < 10 ? "0" : "") + std::to_string(node); }

class SeveralMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = GlusterVolume::WhyNot();
    if (!why.empty()) GTEST_SKIP() << why;
    volume = std::make_unique<GlusterVolume>();
    ASSERT_TRUE(volume->Start()) << volume->error();

    // One BBS directory and one upload directory for every node; the file
    // list and the sysop log are made by the first node to append to them.
    const std::string shared = volume->mount(1);
    ASSERT_TRUE(std::filesystem::create_directories(shared + "/BBS"));
    ASSERT_TRUE(std::filesystem::create_directories(shared + "/UPLOAD"));
    std::ofstream(shared + "/BBS/Callers.log", std::ios::binary) << kCallersHead;
    for (int node = 1; node <= kNodes; ++node) AddNode(node);
  }

  // Node n on machine 1 (nodes 1 to 8) or 2: a directory of its own on the
  // volume as its drive C, the whole volume as drive D.
  void AddNode(int node) {
    const int machine = node <= kNodesPerMachine ? 1 : 2;
    const std::string mount = volume->mount(machine);
    auto door = std::make_unique<HostDoor>(HostDoor::Line::kPty, "", mount + "/" + NodeDir(node), volume->netns(machine));
    door->ConsoleOnPty();
    door->WriteFile("DOOR/Machine.cfg", door->ReadFile("DOOR/Machine.cfg") + "drive D = " + mount + "\n");
    door->WriteFile("DOOR/Corvane.cfg",
                    "Cluster BBS\r\nx\r\nD:\\BBS\r\nC:\\DOOR\r\nD:\\UPLOAD\r\nY\r\n3\r\nN\r\nN\r\nDOOR\r\n");
    // The caller has ten uploads to his name before this call.
    bool whole = false;
    std::vector<std::string> info = Lines(door->ReadFile("DOOR/SFDOORS.DAT"), &whole);
    info[11] = "10";
    std::string infoText;
    for (const std::string& line : info) infoText += line + "\r\n";
    door->WriteFile("DOOR/SFDOORS.DAT", infoText);
    oldInfo.push_back(infoText);

    door->WriteFile("DOOR/Bimodem.com", std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n", true);
    std::string script;
    for (int i = 1; i <= kUploads; ++i) script += "file ../UPLOADS/" + UploadName(node, i) + " " + std::to_string(i) + "\n";
    for (int i = 1; i <= kUploads; ++i) {
      script += "record R ok C:\\UPLOADS\\" + UploadName(node, i) + " " + Description(node, i) + "\n";
    }
    door->WriteFile("DOOR/Standin.txt", script);
    doors.push_back(std::move(door));
  }

  // Every caller through the welcome screen to the main menu, then all of
  // them start their transfers together.
  void StartTransfers() {
    for (auto& door : doors) {
      ASSERT_TRUE(door->Start());
      ASSERT_TRUE(door->WaitFor("to continue !", 20000)) << door->seen() << door->Console();
      door->SendAfterPrompt("\r");
      ASSERT_TRUE(door->WaitFor("Press Key, <", 20000)) << door->seen() << door->Console();
    }
    // Each door has long drawn its prompt but the last: one pause for it,
    // then every caller's key at once, so the nodes credit side by side.
    doors.back()->SendAfterPrompt("B");
    for (std::size_t k = 0; k + 1 < doors.size(); ++k) doors[k]->Send("B");
  }

  // Reads every caller's line in turn (a door whose caller does not read
  // stops), until each door's stream shows text, or the time is up; gives
  // the number of doors that showed it.
  int WaitAll(const std::string& text, int timeoutMs, const std::function<bool()>& stopEarly = nullptr) {
    std::vector<bool> seen(doors.size(), false);
    int count = 0;
    for (long deadline = NowMs() + timeoutMs; count < static_cast<int>(doors.size()) && NowMs() < deadline;) {
      for (std::size_t k = 0; k < doors.size(); ++k) {
        if (!seen[k] && doors[k]->WaitFor(text, 10)) {
          seen[k] = true;
          ++count;
        }
      }
      if (stopEarly && stopEarly()) break;
    }
    for (std::size_t k = 0; k < doors.size() && !stopEarly; ++k) {
      if (!seen[k]) ADD_FAILURE() << "node " << k + 1 << " never showed " << text << "; its console:\n" << doors[k]->Console();
    }
    return count;
  }

  std::unique_ptr<GlusterVolume> volume;
  std::vector<std::unique_ptr<HostDoor>> doors;  // ended before the volume goes
  std::vector<std::string> oldInfo;
};

TEST_F(SeveralMachines, SixteenDoorsOnTwoMachinesCreditEveryUploadWholeAndOnce) {
  StartTransfers();
  ASSERT_EQ(WaitAll("Press Key, <", 180000), kNodes) << "not every door finished crediting";
  for (auto& door : doors) door->SendAfterPrompt("Q");
  for (std::size_t k = 0; k < doors.size(); ++k) EXPECT_EQ(doors[k]->Wait(20000), 0) << "node " << k + 1 << ": " << doors[k]->Console();

  // Read back through the other machine than the one that wrote most of it.
  const std::string shared = volume->mount(2);
  ExpectWholeAndInOrder({ReadAll(shared + "/UPLOAD/Sffiles.bbs"), "", ReadAll(shared + "/BBS/Callers.log"),
                         kCallersHead, ReadAll(shared + "/BBS/Heysysop.log")},
                        kNodes, true);
  for (int node = 1; node <= kNodes; ++node) {
    bool whole = false;
    std::vector<std::string> info = Lines(ReadAll(shared + "/" + NodeDir(node) + "/DOOR/SFDOORS.DAT"), &whole);
    EXPECT_TRUE(whole) << "node " << node;
    ASSERT_EQ(info.size(), 30u) << "node " << node;
    EXPECT_EQ(info[11], "110") << "node " << node << " credited with its hundred uploads once";
  }
}

}  // namespace

TEST_F(SeveralMachines, FileServerGoneWhileDoorsAppendEndsEveryDoorWithItsReportAndTearsNothing) {
  StartTransfers();
  // The brick stops once every node has credited a first upload and none
  // has come near its last.
  const std::string list = volume->brick() + "/UPLOAD/Sffiles.bbs";
  auto allAppending = [&] {
    const std::string text = ReadAll(list);
    for (int node = 1; node <= kNodes; ++node) {
      if (text.find(UploadName(node, 1)) == std::string::npos) return false;
    }
    return true;
  };
  WaitAll("\x01\x02never", 120000, allAppending);
  ASSERT_TRUE(allAppending()) << "not every node began crediting";
  const std::string before = ReadAll(list);
  for (int node = 1; node <= kNodes; ++node) {
    ASSERT_EQ(before.find(UploadName(node, kUploads - 1)), std::string::npos) << "node " << node << " was done too soon";
  }
  ASSERT_TRUE(volume->StopBrick());

  const long stopped = NowMs();
  std::vector<int> codes(doors.size(), -1);
  std::size_t ended = 0;
  while (ended < doors.size() && NowMs() - stopped < kFaultBoundMs) {
    for (std::size_t k = 0; k < doors.size(); ++k) {
      if (codes[k] == -1 && (codes[k] = doors[k]->Wait(10)) != -1) ++ended;
    }
  }
  for (std::size_t k = 0; k < doors.size(); ++k) {
    EXPECT_NE(codes[k], -1) << "node " << k + 1 << " still running " << kFaultBoundMs / 1000 << " s after the brick stopped";
    EXPECT_NE(codes[k], 0) << "node " << k + 1;
    EXPECT_NE(doors[k]->Console().find("Runtime error "), std::string::npos)
        << "node " << k + 1 << " gave no run-time error report: " << doors[k]->Console();
  }

  // What the brick holds: whole lines and blocks, each node's first ones in
  // order; each door information file as it was or whole and credited.
  const std::string brick = volume->brick();
  ExpectWholeAndInOrder({ReadAll(list), "", ReadAll(brick + "/BBS/Callers.log"), kCallersHead,
                         ReadAll(brick + "/BBS/Heysysop.log")},
                        kNodes, false);
  for (int node = 1; node <= kNodes; ++node) {
    const std::string text = ReadAll(brick + "/" + NodeDir(node) + "/DOOR/SFDOORS.DAT");
    if (text == oldInfo[node - 1]) continue;
    bool whole = false;
    std::vector<std::string> info = Lines(text, &whole);
    EXPECT_TRUE(whole && info.size() == 30u && info[11] == "110") << "node " << node << " door information file torn:\n" << text;
  }
}
