// A door killed while it replaced a file leaves the replacement's temporary
// file beside it; the next door in that directory removes it at start-up,
// once its node lock shows that no other door is using the directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/HostDoor.h"

namespace {

namespace fs = std::filesystem;

const char* const kLeft[] = {".SFDOORS.DAT.Ab12Cd", ".Corbim.log.xY9zQ1", ".CORFILE.DAT.000000"};
const char* const kKept[] = {".notes.abcdef", ".SFDOORS.DAT.bak", "SFDOORS.DAT.Ab12Cd"};

TEST(LeftReplacement, TheNextDoorRemovesWhatAKilledDoorLeftAndNothingElse) {
  HostDoor door(HostDoor::Line::kPty);
  for (const char* name : kLeft) door.WriteFile(std::string("DOOR/") + name, "half a file");
  for (const char* name : kKept) door.WriteFile(std::string("DOOR/") + name, "the sysop's");
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0);
  for (const char* name : kLeft) EXPECT_FALSE(fs::exists(door.root() + "/DOOR/" + name)) << name;
  for (const char* name : kKept) EXPECT_TRUE(fs::exists(door.root() + "/DOOR/" + name)) << name;
}

TEST(LeftReplacement, ADoorThatFindsItsNodeBusyLeavesTheOtherDoorsFilesAlone) {
  HostDoor door(HostDoor::Line::kPty);
  door.WriteFile("DOOR/.SFDOORS.DAT.Ab12Cd", "being written by the door on this node");
  // This test holds the node's lock, as a running door does.
  const int lock =
      open((door.root() + "/DOOR/Corvane.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lock, F_SETLK, &whole), 0);
  ASSERT_TRUE(door.Start());
  EXPECT_EQ(door.Wait(), 75);
  close(lock);
  EXPECT_TRUE(fs::exists(door.root() + "/DOOR/.SFDOORS.DAT.Ab12Cd"));
}

}  // namespace
