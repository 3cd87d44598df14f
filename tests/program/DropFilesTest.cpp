// The door information files of the BBS programs of today, over the real
// binary: a whole session each (welcome, a listing, an upload and a
// download through the stand-in, back to the BBS) on SFDOORS.DAT as a
// current BBS writes it, on DOOR.SYS and on DOOR32.SYS with the call handed
// over as a descriptor; and the file written back byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/HostSession.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Sample() {
  std::FILE* f =
      std::fopen(CORVANE_SOURCE_DIR "/tests/program/samples/bbs-32-lines-LF.SFDOORS.DAT", "rb");
  std::string text;
  if (!f) return text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// The lines of a text, each with its line end ("a\r\n", "b\n").
std::vector<std::string> LinesWithEnds(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The text with some lines (numbered from 1) given new values, each line
// keeping its own line end.
std::string WithLines(const std::string& text,
                      const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = LinesWithEnds(text);
  for (const auto& [number, value] : changes) {
    std::string& line = lines[static_cast<std::size_t>(number - 1)];
    const std::size_t end = line.find_first_of("\r\n");
    line = value + (end == std::string::npos ? "" : line.substr(end));
  }
  return Joined(lines);
}

void AddToMachineCfg(HostDoor& door, const std::string& lines) {
  door.WriteFile("DOOR/Machine.cfg", door.ReadFile("DOOR/Machine.cfg") + lines);
}

// A file as a current BBS writes it: LF line ends, 239 minutes left, no
// daily limit ("4294967295") and four downloads today, a byte limit of
// eight digits, and two lines after the 30th.
TEST(DropFiles, TheSampleOfABbsOfTodayComesBackWithItsLineEndsAndOnlyTheCountersRaised) {
  const std::string sample = Sample();
  ASSERT_EQ(LinesWithEnds(sample).size(), 32u) << "the sample file";
  HostDoor door;
  door.WriteFile("DOOR/SFDOORS.DAT", sample);
  WholeSession(door, "Test");
  EXPECT_NE(door.Console().find("TimeRemaining:  239\r\n"), std::string::npos) << door.Console();
  EXPECT_NE(Plain(door.seen()).find(" minutes and have 239 minutes left."), std::string::npos)
      << door.seen();
  // Four downloads today against no limit: the daily check let the caller in
  // and let the transfer run.
  EXPECT_EQ(door.ReadFile("BBS/Callers.log").find("Downloads per Day exceeded"), std::string::npos);
  ExpectTheTransfersCredited(door);
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"),
            WithLines(sample,
                      {{12, "7"}, {13, "5"}, {26, "5"}, {28, "222284"}, {29, "130"}, {30, "217"}}));
}

// DOOR.SYS, its 52 lines as the public layout gives them: a path of 300
// characters and a comment in Latin-1 that must come back as they are.
std::vector<std::string> DoorSysLines() {
  return {"COM1:",
          "38400",
          "8",
          "1",
          "38400",
          "Y",
          "Y",
          "Y",
          "Y",
          "JOHN CALLER",
          "Springfield",
          "555-0100",
          "555-0101",
          "SECRET",
          "20",
          "17",
          "12/24/26",
          "2700",
          "45",
          "GR",
          "24",
          "N",
          "1",
          "1",
          "12/31/99",
          "7",
          "Z",
          "5",
          "1",
          "120",
          "999999",
          "01/01/70",
          "C:\\BBS\\" + std::string(293, 'M'),
          "C:\\BBS\\GEN",
          "The Sysop",
          "Johnny",
          "00:00",
          "Y",
          "N",
          "Y",
          "7",
          "0",
          "12/24/26",
          "20:15",
          "19:30",
          "10",
          "3",
          "100",
          "200",
          "likes \xE9t\xE9 files",
          "4",
          "9"};
}

TEST(DropFiles, DoorSysIsReadAndItsCountersRaisedWithEveryOtherLineByteForByte) {
  HostDoor door;
  AddToMachineCfg(door, "drop file = DOOR.SYS\n");
  fs::remove(door.root() + "/DOOR/SFDOORS.DAT");
  const std::string doorSys = DosLines(DoorSysLines());
  ASSERT_EQ(LinesWithEnds(doorSys).size(), 52u);
  door.WriteFile("DOOR/door.sys", doorSys);  // found in any case
  WholeSession(door, "Johnny");
  EXPECT_NE(Plain(door.seen()).find("Hello, JOHN CALLER"), std::string::npos) << door.seen();
  EXPECT_NE(door.Console().find("TimeRemaining:  45\r\n"), std::string::npos) << door.Console();
  EXPECT_NE(door.Console().find("ID Number: 7\r\n"), std::string::npos) << door.Console();
  ExpectTheTransfersCredited(door);
  // Uploads and downloads in all, kilobytes today, files today, kilobytes
  // uploaded and downloaded in all, in 1,024 bytes: 3,000 bytes up are 2 K,
  // 5,000 down 4 K.
  EXPECT_EQ(
      door.ReadFile("DOOR/door.sys"),
      WithLines(doorSys, {{28, "6"}, {29, "2"}, {30, "124"}, {47, "4"}, {48, "102"}, {49, "204"}}));
  EXPECT_FALSE(fs::exists(door.root() + "/DOOR/SFDOORS.DAT"));
}

// DOOR32.SYS names the call as a descriptor the door inherits: telnet for
// comm type 2, raw for 1. A caller's IAC DO SUPPRESS-GO-AHEAD is answered
// on a telnet line and is three plain bytes on a raw one.
struct Door32Case {
  const char* name;
  const char* commType;
  bool telnet;
};

class Door32 : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32, TheCallIsTheDescriptorTheFileNamesAndNothingIsWrittenBack) {
  const Door32Case& c = GetParam();
  HostDoor door(HostDoor::Line::kSocketPair);
  const std::string door32 = DosLines({c.commType, "3", "38400", "Host BBS 1.0", "7", "JOHN CALLER",
                                       "Johnny", "20", "45", "1", "1"});
  door.WriteFile("DOOR/DOOR32.SYS", door32);
  WholeSession(door, "Johnny", [](HostDoor& d) {
    d.Send("\xFF\xFD\x03");  // IAC DO SUPPRESS-GO-AHEAD
    d.WaitFor("\x01\x02never", 500);
  });
  EXPECT_EQ(door.seen().find("\xFF\xFB\x03") != std::string::npos, c.telnet)
      << "IAC WILL SUPPRESS-GO-AHEAD";
  EXPECT_NE(Plain(door.seen()).find("Hello, JOHN CALLER"), std::string::npos) << door.seen();
  EXPECT_NE(door.Console().find("TimeRemaining:  45\r\n"), std::string::npos) << door.Console();
  ExpectTheTransfersCredited(door);
  EXPECT_EQ(door.ReadFile("DOOR/DOOR32.SYS"), door32);
}

INSTANTIATE_TEST_SUITE_P(CommTypes, Door32,
                         ::testing::Values(Door32Case{"Telnet", "2", true},
                                           Door32Case{"Serial", "1", false}),
                         [](const ::testing::TestParamInfo<Door32Case>& info) {
                           return std::string(info.param.name);
                         });

// DORINFO1.DEF holds no counters: a whole session with an upload and a
// download credits both to the BBS's lists and logs and leaves the file as
// the BBS wrote it.
TEST(DropFiles, DorInfoIsReadAndNeverWrittenBack) {
  HostDoor door;
  AddToMachineCfg(door, "drop file = DORINFO1.DEF\n");
  fs::remove(door.root() + "/DOOR/SFDOORS.DAT");
  const std::string dorInfo = DosLines({"A BBS", "The", "Sysop", "COM1", "9600 BAUD,N,8,1", "0",
                                        "JOHN", "CALLER", "Springfield", "1", "20", "45", "-1"});
  door.WriteFile("DOOR/DORINFO1.DEF", dorInfo);
  WholeSession(door, "JOHN");
  EXPECT_NE(Plain(door.seen()).find("Hello, JOHN CALLER"), std::string::npos) << door.seen();
  EXPECT_NE(door.Console().find("TimeRemaining:  45\r\n"), std::string::npos) << door.Console();
  ExpectTheTransfersCredited(door);
  EXPECT_EQ(door.ReadFile("DOOR/DORINFO1.DEF"), dorInfo);
}

// DOOR32.SYS carries no daily limit: Machine.cfg's is the caller's.
TEST(DropFiles, Door32TakesTheDailyLimitOfMachineCfg) {
  HostDoor door(HostDoor::Line::kSocketPair);
  AddToMachineCfg(door, "daily downloads = 0\n");
  door.WriteFile("DOOR/DOOR32.SYS", DosLines({"2", "3", "38400", "Host BBS 1.0", "7", "JOHN CALLER",
                                              "Johnny", "20", "45", "1", "1"}));
  ASSERT_TRUE(door.Start());
  EXPECT_TRUE(door.WaitFor("You have exceeded your download per day limit."))
      << door.seen() << door.Console();
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"),
            "        Corvane Terminated - Downloads per Day exceeded.\r\n");
}

// What the door read is what goes back, with the counters raised, even
// when the BBS's file is deleted or replaced (a new file renamed over it)
// while the caller is in the door.
void DeleteTheFile(HostDoor& door, const std::string& name) {
  fs::remove(door.root() + "/DOOR/" + name);
}

void ReplaceTheFile(HostDoor& door, const std::string& name) {
  door.WriteFile("DOOR/NEW.DAT", DosLines({"1", "SOMEONE ELSE", "x", "Else", "0", "0", "9"}));
  fs::rename(door.root() + "/DOOR/NEW.DAT", door.root() + "/DOOR/" + name);
}

// The BBS (or anything) rewriting the file in place: the same file cut
// short, or emptied and written anew.
void TruncateTheFile(HostDoor& door, const std::string& name) {
  fs::resize_file(door.root() + "/DOOR/" + name, 100);
}

void RewriteTheFileInPlace(HostDoor& door, const std::string& name) {
  std::FILE* f = std::fopen((door.root() + "/DOOR/" + name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("1\r\nSOMEONE ELSE\r\n", f);
  std::fclose(f);
}

struct Meddling {
  const char* name;
  bool doorSys;  // else SFDOORS.DAT
  void (*meddle)(HostDoor&, const std::string&);
};

class FileReadIsWrittenBack : public ::testing::TestWithParam<Meddling> {};

TEST_P(FileReadIsWrittenBack, ThoughTheBbsFileWentAwayDuringTheSession) {
  const Meddling& c = GetParam();
  HostDoor door;
  auto during = [&c](HostDoor& d) { c.meddle(d, c.doorSys ? "DOOR.SYS" : "SFDOORS.DAT"); };
  if (c.doorSys) {
    AddToMachineCfg(door, "drop file = DOOR.SYS\n");
    const std::string doorSys = DosLines(DoorSysLines());
    door.WriteFile("DOOR/DOOR.SYS", doorSys);
    WholeSession(door, "Johnny", during);
    EXPECT_EQ(door.ReadFile("DOOR/DOOR.SYS"),
              WithLines(doorSys,
                        {{28, "6"}, {29, "2"}, {30, "124"}, {47, "4"}, {48, "102"}, {49, "204"}}));
    return;
  }
  const std::string sample = Sample();
  door.WriteFile("DOOR/SFDOORS.DAT", sample);
  WholeSession(door, "Test", during);
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"),
            WithLines(sample,
                      {{12, "7"}, {13, "5"}, {26, "5"}, {28, "222284"}, {29, "130"}, {30, "217"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Meddlings, FileReadIsWrittenBack,
    ::testing::Values(Meddling{"Deleted", false, DeleteTheFile},
                      Meddling{"Replaced", false, ReplaceTheFile},
                      Meddling{"Truncated", false, TruncateTheFile},
                      Meddling{"RewrittenInPlace", false, RewriteTheFileInPlace},
                      Meddling{"DoorSysDeleted", true, DeleteTheFile},
                      Meddling{"DoorSysReplaced", true, ReplaceTheFile},
                      Meddling{"DoorSysTruncated", true, TruncateTheFile},
                      Meddling{"DoorSysRewrittenInPlace", true, RewriteTheFileInPlace}),
    [](const ::testing::TestParamInfo<Meddling>& info) { return std::string(info.param.name); });

// A file too long to keep a copy of (over a megabyte after its 30 lines)
// that is cut short in place during the session cannot be written back: the
// door says so on the console, on stderr and in the event log and ends with
// an error before it credits anything, and leaves the file as it found it.
TEST(DropFiles, ALongFileChangedInPlaceIsToldAndNothingIsCredited) {
  HostDoor door;
  AddToMachineCfg(door, "log = ../events.log\n");
  std::string tail;
  while (tail.size() <= 1048576) tail += "A line the BBS keeps after the thirtieth\n";
  const std::string sample = Sample() + tail;
  door.WriteFile("DOOR/SFDOORS.DAT", sample);
  door.UseStandIn(kOneOfEach);
  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  TruncateTheFile(door, "SFDOORS.DAT");
  door.SendAfterPrompt("B");
  EXPECT_EQ(door.Wait(), 100) << door.Console();
  const std::string reason =
      "SFDOORS.DAT was changed during the session and is too long (over 1,048,576 bytes) for the "
      "door to have kept a copy: the credits of this transfer are not written back";
  const std::string console = door.Console();
  EXPECT_NE(console.find(reason + "\n"), std::string::npos) << "stderr: " << console;
  const std::string events = door.ReadFile("events.log");
  EXPECT_NE(events.find("\" " + reason + "\n"), std::string::npos) << events;
  EXPECT_EQ(events.find("credited: "), std::string::npos) << events;
  EXPECT_NE(console.find("Runtime error 100 at WriteDoorInfo (SFDOORS.DAT changed during the "
                         "session)."),
            std::string::npos)
      << console;
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), sample.substr(0, 100));
  EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs").find("NEWGAME.ZIP"), std::string::npos);
}

// --drop-file PATH: the file where the BBS wrote it, in any folder, its kind
// from its name in any case, read and written back there; the door's own
// directory gets no door information file. A folder outside drive C is
// reached through a drive the command line adds.
struct OptionCase {
  const char* name;
  const char* kind;  // sfdoors, doorsys, door32 or dorinfo
  const char* fileName;
  bool outsideDriveC;
  HostDoor::Line line;
};

class DropFileOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DropFileOption, TheFileIsReadFromItsFolderAndWrittenBackThere) {
  const OptionCase& c = GetParam();
  HostDoor door(c.line);
  fs::remove(door.root() + "/DOOR/SFDOORS.DAT");
  std::string folder = door.root() + "/HOST/TEMP/NODE1";
  TempPattern pattern("corvane-drops");
  if (c.outsideDriveC) {
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern.path;
  }
  fs::create_directories(folder);
  const std::string kind = c.kind;
  const std::string written =
      kind == "sfdoors"   ? DosLines(kRigCaller)
      : kind == "doorsys" ? DosLines(DoorSysLines())
      : kind == "door32"  ? DosLines({"2", "3", "38400", "Host BBS 1.0", "7", "JOHN CALLER",
                                      "Johnny", "20", "45", "1", "1"})
                          : DosLines({"A BBS", "The", "Sysop", "COM1", "9600 BAUD,N,8,1", "0",
                                      "JOHN", "CALLER", "Springfield", "1", "20", "45", "-1"});
  const std::string path = folder + "/" + c.fileName;
  std::ofstream(path, std::ios::binary) << written;
  std::vector<std::string> arguments = {"--drop-file", path};
  if (c.outsideDriveC) arguments.insert(arguments.end(), {"--set", "drive H = " + folder});
  door.Arguments(arguments);
  WholeSession(door, kind == "sfdoors" ? "John" : kind == "dorinfo" ? "JOHN" : "Johnny");
  ExpectTheTransfersCredited(door);
  const std::string back = FileBytes(path);
  // Uploads and downloads in all went up by one each.
  if (kind == "sfdoors") {
    EXPECT_EQ(back, DosLines(Changed(
                        kRigCaller,
                        {{12, "6"}, {13, "2"}, {26, "1"}, {28, "5000"}, {29, "3"}, {30, "5"}})));
  } else if (kind == "doorsys") {
    const std::vector<std::string> lines = LinesWithEnds(back);
    ASSERT_EQ(lines.size(), 52u) << back;
    EXPECT_EQ(lines[27], "6\r\n");
    EXPECT_EQ(lines[28], "2\r\n");
  } else {
    EXPECT_EQ(back, written) << "DOOR32.SYS and DORINFO1.DEF are never written";
  }
  for (const char* name : {"SFDOORS.DAT", "DOOR.SYS", "DOOR32.SYS", "DORINFO1.DEF"}) {
    EXPECT_FALSE(fs::exists(door.root() + "/DOOR/" + name)) << name;
  }
  if (c.outsideDriveC) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DropFileOption,
    ::testing::Values(
        OptionCase{"SfDoors", "sfdoors", "sfdoors.dat", false, HostDoor::Line::kPty},
        OptionCase{"DoorSysOffDriveC", "doorsys", "Door.Sys", true, HostDoor::Line::kPty},
        OptionCase{"Door32", "door32", "DOOR32.SYS", false, HostDoor::Line::kSocketPair},
        OptionCase{"DorInfo", "dorinfo", "dorinfo1.def", false, HostDoor::Line::kPty}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

std::string SampleFile(const std::string& name) {
  return FileBytes(CORVANE_SOURCE_DIR "/tests/program/samples/" + name);
}

// DOOR32.SYS with comm type 2 and handle -1, as a host writes it that
// cannot share its socket and gives the door a port to call instead: a line
// Machine.cfg names itself is the caller's, and only a door32 line needs
// the handle.
TEST(DropFiles, Door32WithNoHandleTakesTheLineMachineCfgNames) {
  const std::string door32 = SampleFile("enigma-11-lines-CRLF.DOOR32.SYS");
  ASSERT_NE(door32.find("2\r\n-1\r\n"), std::string::npos) << "the sample's comm type and handle";
  {
    HostDoor door(HostDoor::Line::kConnect, " raw");
    AddToMachineCfg(door, "drop file = DOOR32.SYS\n");
    fs::remove(door.root() + "/DOOR/SFDOORS.DAT");
    door.WriteFile("DOOR/DOOR32.SYS", door32);
    WholeSession(door, "Ada Sysop");
    EXPECT_NE(door.Console().find("TimeRemaining:  546\r\n"), std::string::npos) << door.Console();
    ExpectTheTransfersCredited(door);
  }
  HostDoor door(HostDoor::Line::kSocketPair);
  door.WriteFile("DOOR/DOOR32.SYS", door32);
  ASSERT_TRUE(door.Start());
  EXPECT_EQ(door.Wait(), 78);
  EXPECT_NE(door.Console().find("com1 = door32: DOOR32.SYS names no call for the line"),
            std::string::npos)
      << door.Console();
}

// An empty file holds no caller: the run-time error report names it, and
// the door does not go on as a caller with a daily limit of 0.
TEST(DropFiles, AnEmptyFileEndsTheDoorWithTheRunTimeErrorReport) {
  HostDoor door;
  door.WriteFile("DOOR/SFDOORS.DAT", "");
  ASSERT_TRUE(door.Start());
  EXPECT_EQ(door.Wait(), 100) << door.Console();
  EXPECT_NE(door.Console().find("SFDOORS.DAT is empty: the BBS wrote no caller into it"),
            std::string::npos)
      << door.Console();
  EXPECT_NE(door.Console().find("Runtime error 100 at ReadDoorInfo (SFDOORS.DAT)."),
            std::string::npos)
      << door.Console();
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"), "");
  EXPECT_EQ(door.seen(), "") << "the caller saw nothing of the door";
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), "");
}

}  // namespace
