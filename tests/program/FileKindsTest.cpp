// Every file the real door reads or replaces must be a regular file: a
// FIFO, a link to /dev/zero or a directory in its place ends the door
// within a second with the run-time error report and DOS error 5 (access
// denied) as exit code, where it would otherwise hang for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/HostDoor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Kind { kFifo, kDevZero, kDirectory };

// The zero device a link points to: one of the test's own where it may make
// device nodes, so that a door that wrongly replaced the link's target
// could never replace the machine's /dev/zero; else /dev/zero itself, for
// the files the door only reads.
std::string ZeroDevice(HostDoor& door, bool replaced) {
  const std::string own = door.root() + "/ZERO";
  if (mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) return own;
  return replaced ? "" : "/dev/zero";
}

// False when this kind cannot be made here for this file.
bool PutInPlace(HostDoor& door, const std::string& path, Kind kind, bool replaced) {
  const std::string full = door.root() + "/" + path;
  fs::remove(full);
  switch (kind) {
    case Kind::kFifo: return mkfifo(full.c_str(), 0644) == 0;
    case Kind::kDevZero: {
      const std::string zero = ZeroDevice(door, replaced);
      if (zero.empty()) return false;
      fs::create_symlink(zero, full);
      return true;
    }
    case Kind::kDirectory: return fs::create_directory(full);
  }
  return false;
}

struct FileCase {
  const char* path;
  const char* keys;      // what brings the door to the file ("" at start-up)
  const char* location;  // the report's location
  bool replaced;         // the door replaces it (else it only reads it)
};

TEST(FileKinds, AFileThatIsNotARegularFileEndsTheDoorWithError5WithinASecond) {
  const FileCase files[] = {
      {"DOOR/Corvane.cfg", "", "ReadDoorConfig (Corvane.cfg)", false},
      {"DOOR/SFDOORS.DAT", "", "ReadDoorInfo (SFDOORS.DAT)", false},
      {"DOOR/Corfiles.cfg", "", "(Corfiles.cfg)", false},
      {"FILES/A/Sffiles.bbs", "\rLS", "(Sffiles.bbs)", false},
      {"DOOR/Corbim.log", "\rB", "TruncateTransferLog (Corbim.log)", true},
  };
  const std::pair<Kind, const char*> kinds[] = {{Kind::kFifo, "a FIFO"},
                                                {Kind::kDevZero, "a link to /dev/zero"},
                                                {Kind::kDirectory, "a directory"}};
  for (const FileCase& file : files) {
    for (const auto& [kind, kindName] : kinds) {
      SCOPED_TRACE(std::string(file.path) + " is " + kindName);
      HostDoor door(HostDoor::Line::kPty);
      if (!PutInPlace(door, file.path, kind, file.replaced)) {
        std::printf("skipped: no device node of the test's own can be made here\n");
        continue;
      }
      ASSERT_TRUE(door.Start());
      auto asked = Clock::now();
      // Each key once its prompt has come; the file is met after the last.
      for (const char* key = file.keys; *key; ++key) {
        const char* prompt = *key == '\r'  ? "to continue !"
                             : *key == 'S' ? "Press Key <"
                                           : "Press Key, <";
        ASSERT_TRUE(door.WaitFor(prompt)) << door.seen() << door.Console();
        door.SendAfterPrompt(std::string(1, *key));
        asked = Clock::now();
      }
      const int code = door.Wait(5000);
      const double took = std::chrono::duration<double>(Clock::now() - asked).count();
      EXPECT_EQ(code, 5) << door.Console();
      EXPECT_LT(took, 1.0);
      const std::string console = door.Console();
      EXPECT_NE(console.find("Runtime error 5 at "), std::string::npos) << console;
      EXPECT_NE(console.find(std::string(file.location) + "."), std::string::npos) << console;
      if (kind == Kind::kDevZero) {
        EXPECT_TRUE(fs::is_character_file(fs::read_symlink(door.root() + "/" + file.path)))
            << "the device itself is left alone";
      }
    }
  }
}

// Started with stdin, stdout and stderr closed, the door opens /dev/null on
// each before anything else: its listening socket and the caller's call do
// not become the console, and the caller sees no local screen.
TEST(FileKinds, StartedWithTheStandardDescriptorsClosedTheConsoleNeverReachesTheCaller) {
  HostDoor door(HostDoor::Line::kTelnet);
  door.RunUnder({"sh", "-c", "exec \"$0\" <&- >&- 2>&-"});
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  // The prompt once: the console's copy of it is not the caller's.
  const std::string prompt = "to continue !";
  EXPECT_EQ(door.seen().find(prompt), door.seen().rfind(prompt)) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0);
  for (const char* local : {"User:      JOHN CALLER", "ID Number", "Working, Please wait"}) {
    EXPECT_EQ(door.seen().find(local), std::string::npos)
        << "the caller got the console's " << local;
  }
}

}  // namespace
