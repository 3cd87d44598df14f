// Machine.cfg's upload program over the real binary: run once for each
// credited upload (not for an aborted one or a download) with the file and
// the caller in its arguments and environment, no shell between; a slow, a
// failing and a missing program are told in the event log and leave the
// credits as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/HostDoor.h"

namespace {

// Two credited uploads (the second for the sysop only, its description a
// backslash first), an aborted one and a download.
const char* kTransfers =
    "file ../UPLOADS/NEWGAME.ZIP 3000\n"
    "record R ok C:\\UPLOADS\\NEWGAME.ZIP A game; $(touch PWNED) `touch PWNED`\n"
    "file ../UPLOADS/TOOL.ZIP 1200\n"
    "record R ok C:\\UPLOADS\\TOOL.ZIP \\For the sysop\n"
    "file ../UPLOADS/HALF.ZIP 100\n"
    "record R A C:\\UPLOADS\\HALF.ZIP\n"
    "file ../FILES/A/GAMES.ZIP 5000\n"
    "record S ok C:\\FILES\\A\\GAMES.ZIP\n";

// Writes what it was given, one block an upload, and says so.
const char* kRecorder =
    "#!/bin/sh\n"
    "{ printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo\n"
    "  echo \"file=$CORVANE_FILE\"; echo \"dos=$CORVANE_DOS_FILE\"; echo \"size=$CORVANE_SIZE\"\n"
    "  echo \"desc=$CORVANE_DESCRIPTION\"; echo \"sysop=$CORVANE_SYSOP_ONLY\"\n"
    "  echo \"caller=$CORVANE_CALLER\"; echo \"user=$CORVANE_USER_NUMBER\"\n"
    "  echo \"node=$CORVANE_NODE\"; echo \"cwd=$(pwd)\"; } >> ../programs.txt\n"
    "echo \"added $(basename \"$CORVANE_FILE\")\"\n";

struct ProgramCase {
  const char* name;
  std::string script;  // empty: the program is not there
  const char* timeout;
  std::vector<std::string> logged;  // in the event log, for each of the two uploads
};

class UploadProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(UploadProgram, RunsOnceForEachCreditedUploadAndLeavesTheCredits) {
  const ProgramCase& c = GetParam();
  HostDoor door;
  const std::string program = door.root() + "/add-upload";
  if (!c.script.empty()) door.WriteFile("add-upload", c.script, true);
  door.WriteFile("DOOR/Machine.cfg", door.ReadFile("DOOR/Machine.cfg") + "log = ../events.log\n" +
                                         "upload program = " + program + " --area UPLOADS\n" +
                                         "upload timeout = " + c.timeout + "\n");
  door.UseStandIn(kTransfers);
  ASSERT_TRUE(door.Start());
  ASSERT_EQ(TransferAndReturn(door), 0) << door.seen() << door.Console();

  // The credits stand whatever the program did.
  EXPECT_EQ(
      door.ReadFile("DOOR/SFDOORS.DAT"),
      DosLines(Changed(kRigCaller,
                       {{12, "7"}, {13, "2"}, {26, "1"}, {28, "5000"}, {29, "4"}, {30, "5"}})));
  EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs").rfind("NEWGAME.ZIP     3,000  ", 0), 0u)
      << door.ReadFile("UPLOADS/Sffiles.bbs");
  const std::string log = door.ReadFile("events.log");
  for (const char* upload : {"NEWGAME.ZIP", "TOOL.ZIP"}) {
    const std::string head =
        "upload program " + program + " for C:\\UPLOADS\\" + upload + ": " + c.logged[0];
    EXPECT_NE(log.find(head), std::string::npos) << head << "\n" << log;
    EXPECT_EQ(log.find(head), log.rfind(head)) << "once for each upload\n" << log;
  }
  for (std::size_t i = 1; i < c.logged.size(); ++i)
    EXPECT_NE(log.find(c.logged[i]), std::string::npos) << c.logged[i] << "\n" << log;
  EXPECT_EQ(log.find("HALF.ZIP: "), std::string::npos) << "not for an aborted upload\n" << log;
  EXPECT_EQ(log.find("GAMES.ZIP: "), std::string::npos) << "not for a download\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UploadProgram,
    ::testing::Values(
        ProgramCase{"Recording",
                    kRecorder,
                    "30",
                    {"exit status 0 after ", "upload program output: added NEWGAME.ZIP",
                     "upload program output: added TOOL.ZIP"}},
        ProgramCase{"Failing",
                    "#!/bin/sh\necho \"no area for $1\" >&2\nexit 3\n",
                    "30",
                    {"exit status 3 after ", "upload program output: no area for "}},
        ProgramCase{"Slow",
                    "#!/bin/sh\necho started\nexec sleep 60\n",
                    "1",
                    {"not done within its 1 s: ended (SIGHUP, then SIGKILL) after ",
                     "upload program output: started"}},
        ProgramCase{"Missing", "", "30", {"cannot be run: No such file or directory"}}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// What the program is given: its words and the file's path as arguments,
// the rest in its environment, each value whole and as it is (the shell's
// signs in a description run nothing: no shell comes between).
TEST(UploadProgram, IsGivenTheFileAndTheCallerWithNoShellBetween) {
  HostDoor door;
  door.WriteFile("add-upload", kRecorder, true);
  door.WriteFile("DOOR/Machine.cfg", door.ReadFile("DOOR/Machine.cfg") + "upload program = " +
                                         door.root() + "/add-upload --area UPLOADS\n");
  door.UseStandIn(kTransfers);
  ASSERT_TRUE(door.Start());
  ASSERT_EQ(TransferAndReturn(door), 0) << door.seen() << door.Console();

  const std::string& root = door.root();
  auto block = [&root](const std::string& name, const std::string& desc, const char* sysop) {
    return "args: [--area] [UPLOADS] [" + root + "/UPLOADS/" + name + "]\nfile=" + root +
           "/UPLOADS/" + name + "\ndos=C:\\UPLOADS\\" + name +
           "\nsize=" + (name == "NEWGAME.ZIP" ? "3000" : "1200") + "\ndesc=" + desc +
           "\nsysop=" + sysop + "\ncaller=JOHN CALLER\nuser=7\nnode=" + root +
           "/DOOR\ncwd=" + root + "/DOOR\n";
  };
  EXPECT_EQ(door.ReadFile("programs.txt"),
            block("NEWGAME.ZIP", "A game; $(touch PWNED) `touch PWNED`", "0") +
                block("TOOL.ZIP", "\\For the sysop", "1"));
  struct stat st;
  EXPECT_NE(stat((root + "/DOOR/PWNED").c_str(), &st), 0) << "nothing in the description ran";
}

}  // namespace
