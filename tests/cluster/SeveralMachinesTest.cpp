// Nodes of one BBS on two machines, sharing the BBS directory on a GlusterFS
// volume served from a third: sixteen real doors, eight on each machine, each
// a caller crediting a hundred uploads through the stand-in transfer program
// into the same file list and sysop logs. Every line and block arrives whole
// and once, in its node's order, and each node's door information file is
// credited once. With the file server's brick stopped mid-way for less than
// the doors' volume wait and brought back, every door goes on and nothing is
// lost; stopped for longer, every door ends with "drive not ready", tells
// which records it listed and which it could not credit, and nothing is left
// torn.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cluster/GlusterVolume.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/NodeLogs.h"

namespace {

using namespace node_logs;

constexpr int kNodesPerMachine = kNodes / 2;
const std::string kCallersHead = "JOHN DOE called at 12:00\r\n";
// The volume wait of the nodes whose file server stays away, and how long
// each door may take beyond it to give its run-time error report.
constexpr int kShortWaitSeconds = 10;
constexpr int kFaultBoundMs = kShortWaitSeconds * 1000 + 30000;
// How long the file server stays away when it comes back: well within the
// default volume wait of 60 seconds.
constexpr int kBriefOutageMs = 8000;

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

std::string NodeDir(int node) {
  return std::string("NODE") + (node < 10 ? "0" : "") + std::to_string(node);
}

// A console's text with its line ends taken out: the console breaks a
// line at column 80, and the reports are longer.
std::string Flat(const std::string& console) {
  std::string flat;
  for (char c : console) {
    if (c != '\r' && c != '\n') flat += c;
  }
  return flat;
}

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
    auto door = std::make_unique<HostDoor>(HostDoor::Line::kPty, "", mount + "/" + NodeDir(node),
                                           volume->netns(machine));
    door->ConsoleOnPty();
    door->WriteFile(
        "DOOR/Machine.cfg",
        door->ReadFile("DOOR/Machine.cfg") + "drive D = " + mount + "\n" +
            (volumeWait > 0 ? "volume wait = " + std::to_string(volumeWait) + "\n" : ""));
    door->WriteFile(
        "DOOR/Corvane.cfg",
        "Cluster BBS\r\nx\r\nD:\\BBS\r\nC:\\DOOR\r\nD:\\UPLOAD\r\nY\r\n3\r\nN\r\nN\r\nDOOR\r\n");
    // The caller has ten uploads to his name before this call.
    bool whole = false;
    std::vector<std::string> info = Lines(door->ReadFile("DOOR/SFDOORS.DAT"), &whole);
    info[11] = "10";
    std::string infoText;
    for (const std::string& line : info) infoText += line + "\r\n";
    door->WriteFile("DOOR/SFDOORS.DAT", infoText);
    oldInfo.push_back(infoText);

    door->WriteFile("DOOR/Bimodem.com",
                    std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n", true);
    std::string script;
    for (int i = 1; i <= kUploads; ++i)
      script += "file ../UPLOADS/" + UploadName(node, i) + " " + std::to_string(i) + "\n";
    for (int i = 1; i <= kUploads; ++i) {
      script +=
          "record R ok C:\\UPLOADS\\" + UploadName(node, i) + " " + Description(node, i) + "\n";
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
  int WaitAll(const std::string& text, int timeoutMs,
              const std::function<bool()>& stopEarly = nullptr) {
    std::vector<bool> seen(doors.size(), false);
    int count = 0;
    for (long deadline = NowMs() + timeoutMs;
         count < static_cast<int>(doors.size()) && NowMs() < deadline;) {
      for (std::size_t k = 0; k < doors.size(); ++k) {
        if (!seen[k] && doors[k]->WaitFor(text, 10)) {
          seen[k] = true;
          ++count;
        }
      }
      if (stopEarly && stopEarly()) break;
    }
    for (std::size_t k = 0; k < doors.size() && !stopEarly; ++k) {
      if (!seen[k])
        ADD_FAILURE() << "node " << k + 1 << " never showed " << text << "; its console:\n"
                      << doors[k]->Console();
    }
    return count;
  }

  // The brick stops once every node has credited a first upload and none
  // has come near its last.
  void StopBrickWhileAllCredit() {
    const std::string list = volume->brick() + "/UPLOAD/Sffiles.bbs";
    auto allAppending = [&] {
      const std::string text = FileBytes(list);
      for (int node = 1; node <= kNodes; ++node) {
        if (text.find(UploadName(node, 1)) == std::string::npos) return false;
      }
      return true;
    };
    WaitAll("\x01\x02never", 120000, allAppending);
    ASSERT_TRUE(allAppending()) << "not every node began crediting";
    const std::string before = FileBytes(list);
    for (int node = 1; node <= kNodes; ++node) {
      ASSERT_EQ(before.find(UploadName(node, kUploads - 1)), std::string::npos)
          << "node " << node << " was done too soon";
    }
    ASSERT_TRUE(volume->StopBrick());
  }

  // Every door finished crediting and went back to the BBS; every line and
  // block is in the shared files whole and once, and every node's door
  // information file carries its hundred uploads once.
  void ExpectEveryCreditLanded() {
    ASSERT_EQ(WaitAll("Press Key, <", 180000), kNodes) << "not every door finished crediting";
    for (auto& door : doors) door->SendAfterPrompt("Q");
    for (std::size_t k = 0; k < doors.size(); ++k)
      EXPECT_EQ(doors[k]->Wait(20000), 0) << "node " << k + 1 << ": " << doors[k]->Console();

    // Read back through the other machine than the one that wrote most of it.
    const std::string shared = volume->mount(2);
    ExpectWholeAndInOrder(
        {FileBytes(shared + "/UPLOAD/Sffiles.bbs"), "", FileBytes(shared + "/BBS/Callers.log"),
         kCallersHead, FileBytes(shared + "/BBS/Heysysop.log")},
        kNodes, true);
    for (int node = 1; node <= kNodes; ++node) {
      bool whole = false;
      std::vector<std::string> info =
          Lines(FileBytes(shared + "/" + NodeDir(node) + "/DOOR/SFDOORS.DAT"), &whole);
      EXPECT_TRUE(whole) << "node " << node;
      ASSERT_EQ(info.size(), 30u) << "node " << node;
      EXPECT_EQ(info[11], "110") << "node " << node << " credited with its hundred uploads once";
    }
  }

  int volumeWait = 0;  // the nodes' "volume wait", when not the default
  std::unique_ptr<GlusterVolume> volume;
  std::vector<std::unique_ptr<HostDoor>> doors;  // ended before the volume goes
  std::vector<std::string> oldInfo;
};

TEST_F(SeveralMachines, SixteenDoorsOnTwoMachinesCreditEveryUploadWholeAndOnce) {
  StartTransfers();
  ExpectEveryCreditLanded();
}

// The brick comes back as the guide says, with no remount on the clients:
// each door waited for it (and said so), then went on.
TEST_F(SeveralMachines, FileServerBackWithinTheVolumeWaitLetsEveryDoorGoOnAndLosesNothing) {
  StartTransfers();
  StopBrickWhileAllCredit();
  const long stopped = NowMs();
  while (NowMs() - stopped < kBriefOutageMs) {
    for (auto& door : doors) door->WaitFor("\x01\x02never", 10);
  }
  for (std::size_t k = 0; k < doors.size(); ++k)
    EXPECT_EQ(doors[k]->Ended(), -1) << "node " << k + 1 << " ended";
  ASSERT_TRUE(volume->RestartBrick()) << volume->error();
  ExpectEveryCreditLanded();
  for (std::size_t k = 0; k < doors.size(); ++k) {
    const std::string console = Flat(doors[k]->Console());
    EXPECT_NE(
        console.find(
            "Waiting up to 60 seconds for the file server: transport endpoint is not connected"),
        std::string::npos)
        << "node " << k + 1 << ": " << console;
    EXPECT_NE(console.find("The file server answers again"), std::string::npos) << "node " << k + 1;
  }
}

// What a door's console says each record of its transfer log got, by
// record number (1 to kUploads); empty where it says nothing.
std::vector<std::string> ToldOutcomes(const std::string& text) {
  const std::string console = Flat(text);
  std::vector<std::string> told(kUploads + 1);
  const std::string mark = "Corbim.log record";
  for (std::size_t at = console.find(mark); at != std::string::npos;
       at = console.find(mark, at + 1)) {
    std::size_t from = 0, to = 0;
    const std::size_t numbers = console.find(' ', at + mark.size()) + 1;
    if (std::sscanf(console.c_str() + numbers, "%zu to %zu", &from, &to) != 2) to = from;
    const std::size_t colon = console.find(": ", at);
    const std::size_t stop = console.find('.', colon);
    if (from < 1 || to > static_cast<std::size_t>(kUploads) || colon == std::string::npos ||
        stop == std::string::npos)
      continue;
    for (std::size_t r = from; r <= to; ++r) told[r] = console.substr(colon + 2, stop - colon - 2);
  }
  return told;
}

class SeveralMachinesShortWait : public SeveralMachines {
 protected:
  SeveralMachinesShortWait() { volumeWait = kShortWaitSeconds; }
};

}  // namespace

TEST_F(SeveralMachinesShortWait,
       FileServerGoneLongerThanTheWaitEndsEveryDoorWithDriveNotReadyAndTellsEachRecord) {
  StartTransfers();
  StopBrickWhileAllCredit();
  const std::string list = volume->brick() + "/UPLOAD/Sffiles.bbs";
  const long stopped = NowMs();
  std::vector<int> codes(doors.size(), -1);
  std::size_t ended = 0;
  while (ended < doors.size() && NowMs() - stopped < kFaultBoundMs) {
    for (std::size_t k = 0; k < doors.size(); ++k) {
      if (codes[k] == -1 && (codes[k] = doors[k]->Wait(10)) != -1) ++ended;
    }
  }
  for (std::size_t k = 0; k < doors.size(); ++k) {
    EXPECT_NE(codes[k], -1) << "node " << k + 1 << " still running " << kFaultBoundMs / 1000
                            << " s after the brick stopped";
    const std::string console = Flat(doors[k]->Console());
    EXPECT_EQ(codes[k], 152) << "node " << k + 1 << ": " << console;
    EXPECT_NE(console.find("Waiting up to " + std::to_string(kShortWaitSeconds) +
                           " seconds for the file server: transport endpoint is not connected"),
              std::string::npos)
        << "node " << k + 1 << ": " << console;
    EXPECT_NE(console.find("Runtime error 152 at "), std::string::npos)
        << "node " << k + 1 << ": " << console;
    EXPECT_NE(console.find("Drive not ready: transport endpoint is not connected (" +
                           volume->mount(k < 8 ? 1 : 2)),
              std::string::npos)
        << "node " << k + 1 << ": " << console;
    EXPECT_EQ(console.find("not found"), std::string::npos) << "node " << k + 1 << ": " << console;
    EXPECT_NE(console.find("The transfer log pass ended at record "), std::string::npos)
        << "node " << k + 1;
  }

  // What the brick holds: whole lines and blocks, each node's first ones in
  // order; each door information file as it was or whole and credited.
  const std::string brick = volume->brick();
  ExpectWholeAndInOrder({FileBytes(list), "", FileBytes(brick + "/BBS/Callers.log"), kCallersHead,
                         FileBytes(brick + "/BBS/Heysysop.log")},
                        kNodes, false);
  // Each door told what each record got, as the brick shows it: a record
  // told listed is in the file list or the sysop log, one told not listed
  // is in neither, and with the door information file on the gone volume
  // nothing of the pass is credited: the file is the old one.
  const std::string listed = FileBytes(list) + FileBytes(brick + "/BBS/Heysysop.log");
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(FileBytes(brick + "/" + NodeDir(node) + "/DOOR/SFDOORS.DAT"), oldInfo[node - 1])
        << "node " << node;
    const std::vector<std::string> told = ToldOutcomes(doors[node - 1]->Console());
    for (int i = 1; i <= kUploads; ++i) {
      const bool inList = listed.find(UploadName(node, i)) != std::string::npos;
      const std::string& what = told[static_cast<std::size_t>(i)];
      if (what == "listed, not credited") {
        EXPECT_TRUE(inList) << "node " << node << " upload " << i << " told listed";
      } else if (what == "not listed, not credited") {
        EXPECT_FALSE(inList) << "node " << node << " upload " << i << " told not listed";
      } else {
        EXPECT_EQ(what.rfind("being listed when the door ended", 0), 0u)
            << "node " << node << " upload " << i << " told \"" << what << "\"";
      }
    }
  }
}
