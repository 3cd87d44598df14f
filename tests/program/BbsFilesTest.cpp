// What the BBS wrote comes back to it, over the real binary: the door
// information file round trip (every line as the BBS wrote it, the counters
// raised), nodes with their own directories, the logs the door appends to,
// and the credit given when the caller hangs up part-way.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/HostDoor.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> First(const std::vector<std::string>& lines, std::size_t n) {
  return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(n));
}

// One upload of 3,000 bytes with its description recorded, one download of
// 5,000 bytes: lines 12, 13 and 26 rise by 1, 28 by 5,000, 29 by 3, 30 by 5.
const char* kOneOfEach =
    "file ../UPLOADS/NEWGAME.ZIP 3000\n"
    "record R ok C:\\UPLOADS\\NEWGAME.ZIP A new game for the test\n"
    "file ../FILES/A/GAMES.ZIP 5000\n"
    "record S ok C:\\FILES\\A\\GAMES.ZIP\n";

// The caller goes in, runs one transfer and goes back to the BBS.
void OneTransfer(HostDoor& door) {
  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen() << door.Console();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Updating Your Records")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen() << door.Console();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
}

struct RoundTrip {
  const char* name;
  std::string written;   // by the BBS
  std::string expected;  // after the door's transfer
};

class DoorInfoRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DoorInfoRoundTrip, EveryLineComesBackAsWrittenAndTheCountersRise) {
  const RoundTrip& c = GetParam();
  HostDoor door;
  door.WriteFile("DOOR/SFDOORS.DAT", c.written);
  door.UseStandIn(kOneOfEach);
  OneTransfer(door);
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), c.expected) << door.Console();
}

// A native BBS's 39 lines: an ID above 9999, mistyped non-ASCII flags,
// counters past 16 bits and past 7 digits, and lines of its own after 30.
const std::vector<std::string> kThirtyNine = {"12345",
                                              "JOHN CALLER",
                                              "Springfield",
                                              "John",
                                              "9600",
                                              "1",
                                              "60",
                                              "x",
                                              "x",
                                              "TRUE",
                                              "20",
                                              "32767",
                                              "40000",
                                              "x",
                                              "x",
                                              "x",
                                              "F\xC1LSE",
                                              "FALS\xC9",
                                              "TRUE",
                                              "9600",
                                              "TRUE",
                                              "x",
                                              "x",
                                              "x",
                                              "32768",
                                              "3",
                                              "10000000",
                                              "9999000",
                                              "100",
                                              "200",
                                              "555-0100",
                                              "12 Main Street",
                                              "Springfield",
                                              "90",
                                              "4",
                                              "$3F8",
                                              "01-01-27",
                                              "",
                                              "last line of the BBS's own"};

const std::vector<std::string> kOdd =
    Changed(kRigCaller, {{1, "12345"},
                         {2, "A NAME OF FORTY CHARACTERS, ALL OF THEM!"},
                         {8, ""},
                         {10, "true"},
                         {19, "False"},
                         {20, "020"},
                         {21, "no"},
                         {27, "$FFFFF"},
                         {29, "$FFFFF"}});

const std::vector<std::pair<int, std::string>> kCallerRaised = {{12, "6"},    {13, "2"}, {26, "1"},
                                                                {28, "5000"}, {29, "3"}, {30, "5"}};

INSTANTIATE_TEST_SUITE_P(
    Files, DoorInfoRoundTrip,
    ::testing::Values(
        RoundTrip{"ThirtyNineLines", DosLines(kThirtyNine),
                  DosLines(Changed(kThirtyNine, {{12, "32768"},
                                                 {13, "40001"},
                                                 {26, "4"},
                                                 {28, "10004000"},
                                                 {29, "103"},
                                                 {30, "205"}}))},
        // As the file's own layout has it: 30 CR LF lines of narrow values.
        RoundTrip{"ThirtyNarrowLines", DosLines(kRigCaller),
                  DosLines(Changed(kRigCaller, kCallerRaised))},
        // A counter past 64 bits is held at the largest value, not raised from its wrapped 16 bits.
        RoundTrip{
            "CounterOfThreeHundredDigits",
            DosLines(Changed(kRigCaller, {{12, std::string(300, '1')}})),
            DosLines(Changed(Changed(kRigCaller, kCallerRaised), {{12, "9223372036854775807"}}))},
        RoundTrip{"ThirtyTwoLines",
                  DosLines(Changed(kRigCaller, {{31, "555-0199"}, {32, "Springfield"}})),
                  DosLines(Changed(Changed(kRigCaller, kCallerRaised),
                                   {{31, "555-0199"}, {32, "Springfield"}}))},
        RoundTrip{
            "OddValues", DosLines(kOdd),
            DosLines(Changed(
                kOdd,
                {{12, "6"}, {13, "2"}, {26, "1"}, {28, "5000"}, {29, "1048578"}, {30, "5"}}))},
        // The missing lines come back as the door holds them.
        RoundTrip{
            "TwentyFiveLines", DosLines(First(kRigCaller, 25)),
            DosLines(Changed(
                First(kRigCaller, 25),
                {{12, "6"}, {13, "2"}, {26, "1"}, {27, "0"}, {28, "5000"}, {29, "3"}, {30, "5"}}))},
        // What stands behind the end mark was never part of the file.
        RoundTrip{"CutByCtrlZAfterLine30",
                  DosLines(kRigCaller) + "\x1A"
                                         "left behind\r\n",
                  DosLines(Changed(kRigCaller, kCallerRaised)) + "\x1A"},
        RoundTrip{"CutByCtrlZAfterLine27",
                  DosLines(First(kRigCaller, 27)) + "\x1A"
                                                    "0\r\n0\r\n0\r\n",
                  DosLines(Changed(
                      First(kRigCaller, 27),
                      {{28, "5000"}, {29, "3"}, {30, "5"}, {12, "6"}, {13, "2"}, {26, "1"}})) +
                      "\x1A"}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// Two nodes, each started in a directory of its own with its own caller, and
// one Corvane.cfg naming one DoorDir: each caller is credited in the file the
// node's BBS wrote, and the DoorDir's own copy is left alone.
TEST(BbsFiles, EachNodeIsCreditedInItsOwnStartDirectory) {
  HostDoor door;
  const std::string decoy = door.ReadFile("DOOR/SFDOORS.DAT");
  for (const char* node : {"NODE1", "NODE2"}) {
    const std::string dir = node;
    for (const char* file : {"Machine.cfg", "Corvane.cfg", "Corfiles.cfg"}) {
      door.WriteFile(dir + "/" + file, door.ReadFile(std::string("DOOR/") + file));
    }
    door.WriteFile(dir + "/SFDOORS.DAT", DosLines(Changed(kRigCaller, {{2, dir + " CALLER"}})));
  }
  door.UseStandIn(kOneOfEach, "NODE1");
  door.StartIn("NODE1");
  OneTransfer(door);
  door.UseStandIn("file ../FILES/A/GAMES.ZIP 5000\nrecord S ok C:\\FILES\\A\\GAMES.ZIP\n", "NODE2");
  door.StartIn("NODE2");
  OneTransfer(door);

  EXPECT_EQ(door.ReadFile("NODE1/SFDOORS.DAT"),
            DosLines(Changed(Changed(kRigCaller, kCallerRaised), {{2, "NODE1 CALLER"}})));
  EXPECT_EQ(door.ReadFile("NODE2/SFDOORS.DAT"),
            DosLines(Changed(
                kRigCaller, {{2, "NODE2 CALLER"}, {13, "2"}, {26, "1"}, {28, "5000"}, {30, "5"}})));
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), decoy);
}

// A new BBS without a sysop log or an upload list, and a caller log whose
// BBS lines hold a stray Ctrl-Z: the door creates what is missing and keeps
// every byte the BBS wrote.
TEST(BbsFiles, MissingLogsAreCreatedAndAStrayCtrlZStays) {
  HostDoor door;
  const std::string bbsLines = "BBS line one\r\nstray \x1A byte\r\nBBS line written after it\r\n";
  door.WriteFile("BBS/Callers.log", bbsLines);
  fs::remove(door.root() + "/BBS/Heysysop.log");
  fs::remove(door.root() + "/UPLOADS/Sffiles.bbs");
  door.UseStandIn(
      "file ../UPLOADS/NEWGAME.ZIP 3000\n"
      "record R ok C:\\UPLOADS\\NEWGAME.ZIP A new game for the list\n"
      "file ../UPLOADS/NOTE.TXT 20\n"
      "record R ok C:\\UPLOADS\\NOTE.TXT \\A note for the sysop only\n");
  OneTransfer(door);

  const std::string callers = door.ReadFile("BBS/Callers.log");
  ASSERT_EQ(callers.compare(0, bbsLines.size(), bbsLines), 0) << callers;
  const std::string event = "        NEWGAME.ZIP  was successfully uploaded using Corvane\r\n";
  EXPECT_EQ(callers.compare(bbsLines.size(), event.size(), event), 0) << callers;
  EXPECT_NE(callers.find("        >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n"), std::string::npos)
      << callers;
  const std::string sysop = door.ReadFile("BBS/Heysysop.log");
  EXPECT_EQ(sysop.rfind("  \r\n    >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n", 0), 0u) << sysop;
  EXPECT_NE(sysop.find("        \\A note for the sysop only"), std::string::npos) << sysop;
  const std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
  EXPECT_EQ(list.rfind("NEWGAME.ZIP     3,000  ", 0), 0u) << list;
  EXPECT_EQ(list.find("NOTE.TXT"), std::string::npos) << list;
  EXPECT_EQ(list.find("\r\n"), list.size() - 2) << "one line: " << list;
}

// A caller who hangs up at the second upload's description prompt: the
// first upload, listed and logged, is credited to the BBS too.
TEST(BbsFiles, AHangUpAtTheSecondDescriptionKeepsTheFirstUploadsCredit) {
  HostDoor door;
  door.UseStandIn(
      "file ../UPLOADS/ONE.ZIP 3000\nrecord R ok C:\\UPLOADS\\ONE.ZIP\n"
      "file ../UPLOADS/TWO.ZIP 4000\nrecord R ok C:\\UPLOADS\\TWO.ZIP\n");
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("1.........10", 10000)) << door.seen();
  door.SendAfterPrompt("the first upload\r");
  ASSERT_TRUE(door.WaitFor("Thanks for Sending")) << door.seen();
  ASSERT_TRUE(door.WaitFor("1.........10")) << door.seen();
  door.SendAfterPrompt("");
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"),
            DosLines(Changed(kRigCaller, {{12, "6"}, {29, "3"}})));
  const std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
  EXPECT_NE(list.find("ONE.ZIP"), std::string::npos) << list;
  EXPECT_EQ(list.find("TWO.ZIP"), std::string::npos) << list;
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"),
            "        ONE.ZIP      was successfully uploaded using Corvane\r\n"
            "        Caller Dropped Carrier While using Corvane\r\n");
}

// A directory of Corvane.cfg that is missing ends the door at start-up,
// before the caller's line is even opened.
TEST(BbsFiles, AMissingUploadListDirectoryEndsTheDoorBeforeTheCallerIsLetIn) {
  HostDoor door;
  fs::remove_all(door.root() + "/UPLOADS");
  const std::string doorInfo = door.ReadFile("DOOR/SFDOORS.DAT");
  ASSERT_TRUE(door.Start());
  EXPECT_EQ(door.Wait(), 3) << door.Console();
  EXPECT_NE(door.Console().find("Runtime error 3 at CheckDoorDirectories (C:\\UPLOADS)."),
            std::string::npos)
      << door.Console();
  EXPECT_EQ(door.seen(), "") << "the caller saw nothing of the door";
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"), "");
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), doorInfo);
}

// The list of download directories is for the transfer program alone: a
// fresh BBS's caller gets the welcome without waiting for it to reach the
// disk, and it is on the disk before the program starts. strace shows the
// order: no flush of Corfile.dat by the time the welcome has arrived, and
// one before the program's execve.
TEST(BbsFiles, TheDownloadListReachesTheDiskBeforeTheTransferProgramNotTheWelcome) {
  if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
  HostDoor door;
  door.UseStandIn("");
  door.RunUnder(
      {"strace", "-f", "-y", "-o", door.root() + "/trace", "-e", "trace=fdatasync,execve"});
  // strace leaves the door running when it is killed: every process it
  // traced is ended by its id, whatever the test's outcome.
  struct Traced {
    HostDoor& door;
    ~Traced() {
      std::istringstream lines(door.ReadFile("trace"));
      for (std::string line; std::getline(lines, line);) {
        const pid_t pid = std::atoi(line.c_str());
        if (pid > 0) kill(pid, SIGKILL);
      }
    }
    // Where in the trace the first flush of Corfile.dat (or of its
    // temporary file) is, or npos.
    static std::size_t FlushOfList(const std::string& text) {
      for (std::size_t at = text.find("fdatasync("); at != std::string::npos;
           at = text.find("fdatasync(", at + 1)) {
        const std::size_t end = text.find('\n', at);
        if (text.substr(at, end - at).find("Corfile.dat") != std::string::npos) return at;
      }
      return std::string::npos;
    }
  } traced{door};
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  const std::string atWelcome = door.ReadFile("trace");
  EXPECT_NE(atWelcome.find("execve("), std::string::npos) << "strace wrote nothing yet";
  EXPECT_EQ(Traced::FlushOfList(atWelcome), std::string::npos) << atWelcome;
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  const std::string all = door.ReadFile("trace");
  const std::size_t sync = Traced::FlushOfList(all);
  const std::size_t program = all.find("Bimodem.com");
  ASSERT_NE(sync, std::string::npos) << all;
  ASSERT_NE(program, std::string::npos) << all;
  EXPECT_LT(sync, program) << all;
  EXPECT_NE(door.ReadFile("DOOR/Corfile.dat"), "");
}

}  // namespace
