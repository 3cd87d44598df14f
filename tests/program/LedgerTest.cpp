// The ledger over the real binary: the daily limit holding from one call to
// the next under a host that writes 0 into the drop file each time, two
// doors crediting one caller at once, and a ledger the door cannot use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

void AddToMachineCfg(HostDoor& door, const std::string& lines) {
  door.WriteFile("DOOR/Machine.cfg", door.ReadFile("DOOR/Machine.cfg") + lines);
}

const char* kOneDownload =
    "file ../FILES/A/GAMES.ZIP 5000\n"
    "record S ok C:\\FILES\\A\\GAMES.ZIP\n";

// A caller allowed one download a day, whose host writes "none today" into
// every drop file: the ledger remembers the first call's download.
TEST(Ledger, ACallerOverTheDailyLimitOnCallOneIsRefusedOnCallTwo) {
  HostDoor door;
  AddToMachineCfg(door, "ledger = ../Corvane.ldg\n");
  const std::string dropFile = DosLines(Changed(kRigCaller, {{25, "1"}, {26, "0"}}));
  door.WriteFile("DOOR/SFDOORS.DAT", dropFile);
  door.UseStandIn(kOneDownload);
  ASSERT_TRUE(door.Start());
  ASSERT_EQ(TransferAndReturn(door), 0) << door.seen() << door.Console();
  EXPECT_NE(door.ReadFile("Corvane.ldg").find("\n7\tJOHN CALLER\t"), std::string::npos)
      << door.ReadFile("Corvane.ldg");

  door.WriteFile("DOOR/SFDOORS.DAT", dropFile);  // the host's next call: 0 today again
  ASSERT_TRUE(door.Start());
  EXPECT_TRUE(door.WaitFor("You have exceeded your download per day limit."))
      << door.seen() << door.Console();
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  EXPECT_NE(door.ReadFile("BBS/Callers.log").find("Downloads per Day exceeded"), std::string::npos)
      << door.ReadFile("BBS/Callers.log");
}

// Two nodes (two doors, each with its own tree) crediting one caller at the
// same time into one ledger.
TEST(Ledger, TwoDoorsCreditingOneCallerAtOnceLoseAndDoubleNothing) {
  TempPattern pattern("shared-ledger");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string ledger = pattern.path + "/Corvane.ldg";
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{pattern.path};

  const char* script =
      "file ../UPLOADS/NEWGAME.ZIP 3000\n"
      "record R ok C:\\UPLOADS\\NEWGAME.ZIP A new game for the test\n"
      "file ../FILES/A/GAMES.ZIP 5000\n"
      "record S ok C:\\FILES\\A\\GAMES.ZIP\n"
      "file ../FILES/A/TOOLS.ZIP 2000\n"
      "record S ok C:\\FILES\\A\\TOOLS.ZIP\n";
  std::unique_ptr<HostDoor> doors[2];
  for (auto& door : doors) {
    door = std::make_unique<HostDoor>();
    AddToMachineCfg(*door, "ledger = " + ledger + "\n");
    door->UseStandIn(script);
    ASSERT_TRUE(door->Start());
  }
  for (auto& door : doors) {
    ASSERT_TRUE(door->WaitFor("to continue !")) << door->seen() << door->Console();
    door->SendAfterPrompt("\r");
  }
  for (auto& door : doors) ASSERT_TRUE(door->WaitFor("Press Key, <")) << door->seen();
  // Both transfers start together and end together: both credit at once.
  for (auto& door : doors) door->Send("B");
  for (auto& door : doors) {
    ASSERT_TRUE(door->WaitFor("Updating Your Records")) << door->seen() << door->Console();
    ASSERT_TRUE(door->WaitFor("Press Key, <")) << door->seen() << door->Console();
    door->SendAfterPrompt("Q");
  }
  for (auto& door : doors) EXPECT_EQ(door->Wait(), 0) << door->Console();

  const std::string text = FileBytes(ledger);
  // 2 files and 7,000 bytes today from each door, 1 upload and 2 downloads,
  // 3 K up and 7 K down.
  EXPECT_NE(text.find("\n7\tJOHN CALLER\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\t4\t14000\t2\t4\t6\t14\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("JOHN CALLER"), text.rfind("JOHN CALLER")) << "one line for the caller";
}

// A damaged ledger stops the door before the caller is let in; one that
// cannot be written stops it at the credit, after the drop file got the
// run's credits. Each names the ledger, never counts it as zero.
TEST(Ledger, ALedgerThatCannotBeUsedEndsTheDoorWithItsReason) {
  {
    HostDoor door;
    AddToMachineCfg(door, "ledger = ../Corvane.ldg\n");
    door.WriteFile("Corvane.ldg", "7\tJOHN CALLER\t2027-01-05\tmany\t0\t0\t0\t0\t0\n");
    ASSERT_TRUE(door.Start());
    EXPECT_EQ(door.Wait(), 11) << door.Console();
    EXPECT_NE(door.Console().find("Corvane.ldg line 1 is damaged: expected user number"),
              std::string::npos)
        << door.Console();
    EXPECT_NE(door.Console().find("Runtime error 11 at ReadLedger (ledger)."), std::string::npos)
        << door.Console();
    EXPECT_EQ(door.seen(), "") << "the caller was not let in";
  }
  HostDoor door;
  AddToMachineCfg(door, "ledger = ../Corvane.ldg\n");
  door.WriteFile("Corvane.ldg.new/x", "");  // the new ledger cannot be made
  door.UseStandIn(kOneDownload);
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  EXPECT_EQ(door.Wait(), 101) << door.Console();
  EXPECT_NE(door.Console().find("Corvane.ldg.new: cannot be made: Is a directory"),
            std::string::npos)
      << door.Console();
  EXPECT_NE(door.Console().find("Runtime error 101 at CreditLedger (ledger)."), std::string::npos)
      << door.Console();
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"),
            DosLines(Changed(kRigCaller, {{13, "2"}, {26, "1"}, {28, "5000"}, {30, "5"}})));
}

}  // namespace
