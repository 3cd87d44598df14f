// The guide's rz and sz wrappers, taken from docs/SYSOP.md as written (only
// the tree's root put in), run as the door's Bimodem.com on each kind of
// line, with sz and rz on the caller's side: a file of every byte value
// goes up and another comes down, byte for byte, and both are credited.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/CallerTool.h"
#include "support/HostDoor.h"

namespace {

using namespace std::string_view_literals;

bool HaveTool(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The guide's script whose second line starts with heading, its tree
// moved to root.
std::string GuideScript(const std::string& heading, const std::string& root) {
  std::ifstream in(CORVANE_SOURCE_DIR "/docs/SYSOP.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  std::size_t at = guide.find("```sh\n#!/bin/sh\n" + heading);
  if (at == std::string::npos) return "";
  at += 6;
  std::string script = guide.substr(at, guide.find("```", at) - at);
  for (std::size_t p; (p = script.find("/srv/bbs")) != std::string::npos;) script.replace(p, 8, root);
  return script;
}

// 60 KB holding every byte value, with runs of 0xFF, CR, CR NUL and CR LF.
std::string EveryByte() {
  std::string bytes;
  for (int i = 0; bytes.size() < 60000; ++i) {
    bytes.push_back(static_cast<char>(i % 256));
    if (i % 997 == 0) bytes += "\xFF\xFF\xFF\xFF\r\r\r\0\r\n\r\xFF\r"sv;
  }
  return bytes;
}

std::string Line(const std::string& file, int line) {
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = file.find("\r\n", at) + 2;
  return file.substr(at, file.find("\r\n", at) - at);
}

// Processes whose directory lies in the door's tree: nothing the door
// started may outlive it.
int ProcessesIn(const std::string& root) {
  int count = 0;
  DIR* proc = opendir("/proc");
  for (dirent* entry; proc && (entry = readdir(proc));) {
    std::string link = std::string("/proc/") + entry->d_name + "/cwd";
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, n).rfind(root, 0) == 0) ++count;
  }
  if (proc) closedir(proc);
  return count;
}

struct WrapperLine {
  HostDoor::Line line;
  CallerTalk talk;
  const char* name;
};

class Wrappers : public ::testing::TestWithParam<WrapperLine> {
 protected:
  void SetUp() override {
    if (!HaveTool("rz") || !HaveTool("sz")) GTEST_SKIP() << "lrzsz is not installed";
    // The wrappers call corvane-standin by name, as from an installed door.
    std::string tools = CORVANE_STANDIN;
    tools = tools.substr(0, tools.rfind('/'));
    const char* path = std::getenv("PATH");
    setenv("PATH", (tools + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    upload = GuideScript("# Bimodem.com for uploads", door.root());
    download = GuideScript("# Bimodem.com for downloads", door.root());
    ASSERT_FALSE(upload.empty() || download.empty()) << "the guide's wrappers are missing";
  }

  void ToTheMainMenu() {
    ASSERT_TRUE(door.Start());
    if (GetParam().talk == CallerTalk::kTelnetBinary) {
      door.Send("\xFF\xFB\x00\xFF\xFD\x00"sv);
      ASSERT_TRUE(door.WaitFor("\xFF\xFD\x00"sv)) << "the door takes the caller's binary";
      ASSERT_TRUE(door.WaitFor("\xFF\xFB\x00"sv)) << "the door sends in binary";
    }
    ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
    door.SendAfterPrompt("\r");
    ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  }

  // B, then waits until the wrapper has the line (it makes INCOMING).
  void StartUpload() {
    door.SendAfterPrompt("B");
    ASSERT_TRUE(door.WaitFor("Bimenu !", 8000)) << door.seen();
    for (int tries = 0; tries < 100 && access((door.root() + "/DOOR/INCOMING").c_str(), F_OK) != 0; ++tries) {
      door.WaitFor("\x01\x02never", 100);
    }
  }

  // rz on the door's side may miss the sender's closing "OO" on a fast
  // line: the caller says it again until the door has the line back.
  void FinishUpload() {
    bool updating = Heard("Updating Your Records", 0);
    for (int tries = 0; tries < 40 && !updating; ++tries) {
      door.Send("OO");
      updating = door.WaitFor("Updating Your Records", 500);
    }
    ASSERT_TRUE(updating) << door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
  }

  // The caller's rz reads the line until it ends, so on a line it holds
  // itself it can take the door's first lines after the transfer too: the
  // menu is waited for where it can be seen, and the results are checked
  // on disk.
  void FinishDownload() {
    if (GetParam().talk == CallerTalk::kPlain) {
      door.WaitFor("Press Key, <", 3000);
    } else {
      // sz that missed the closing ZFIN says its own again after ten seconds.
      ASSERT_TRUE(Heard("Sent File ", 30000)) << door.seen();
      ASSERT_TRUE(Heard("Press Key, <")) << door.seen();
    }
  }

  HostDoor door{GetParam().line};
  std::string upload, download;
  std::string heard;  // what the caller's tool took of the door's words

  // The door's words after a transfer: in what the tool took, else still to come.
  bool Heard(const std::string& text, int timeoutMs = 5000) {
    std::size_t at = heard.find(text);
    if (at == std::string::npos) return door.WaitFor(text, timeoutMs);
    heard.erase(0, at + text.size());
    return true;
  }
};

TEST_P(Wrappers, EveryByteGoesUpAndComesDownAndBothAreCredited) {
  const std::string file = EveryByte();
  door.WriteFile("DOOR/Bimodem.com", upload, true);
  door.WriteFile("CALLER/ALLBYTES.BIN", file);
  door.WriteFile("UPLOADS/ALLBYTES.BIN", "an upload of that name is already here");
  door.WriteFile("FILES/A/SENDME.BIN", file);
  const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
  ToTheMainMenu();

  StartUpload();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER", {"sz", "-q", "ALLBYTES.BIN"}, 60, 0, &heard), 0)
      << door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
  FinishUpload();
  ASSERT_TRUE(Heard("1.........10")) << "asked for the upload's description: " << door.seen();
  door.SendAfterPrompt("every byte there is\r");
  ASSERT_TRUE(door.WaitFor("Thanks for Sending")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  heard.clear();

  // The download wrapper sends what the node's list names.
  door.WriteFile("DOOR/Bimodem.com", download, true);
  door.WriteFile("DOOR/Sendlist.txt", "C:\\FILES\\A\\SENDME.BIN\r\n");
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("\x18" "B00", 8000)) << "the door's sz starts: " << door.seen();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER", {"rz", "-q", "-y"}, 60, 0, &heard), 0)
      << door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
  FinishDownload();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  EXPECT_TRUE(door.ReadFile("UPLOADS/ALLBYT~1.BIN") == file) << "the upload arrived byte for byte";
  EXPECT_EQ(door.ReadFile("UPLOADS/ALLBYTES.BIN"), "an upload of that name is already here");
  EXPECT_TRUE(door.ReadFile("CALLER/SENDME.BIN") == file) << "the download arrived byte for byte";
  EXPECT_NE(door.ReadFile("UPLOADS/Sffiles.bbs").find("ALLBYT~1.BIN"), std::string::npos)
      << door.ReadFile("UPLOADS/Sffiles.bbs");
  const std::string after = door.ReadFile("DOOR/SFDOORS.DAT");
  EXPECT_EQ(std::stoi(Line(after, 12)), std::stoi(Line(before, 12)) + 1) << "one upload credited";
  EXPECT_EQ(std::stoi(Line(after, 13)), std::stoi(Line(before, 13)) + 1) << "one download credited";
  EXPECT_EQ(ProcessesIn(door.root()), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, Wrappers,
                         ::testing::Values(WrapperLine{HostDoor::Line::kPty, CallerTalk::kPlain, "Pty"},
                                           WrapperLine{HostDoor::Line::kRawSocket, CallerTalk::kPlain, "RawSocket"},
                                           WrapperLine{HostDoor::Line::kTelnet, CallerTalk::kTelnetText, "Telnet"},
                                           WrapperLine{HostDoor::Line::kTelnet, CallerTalk::kTelnetBinary,
                                                       "TelnetBinary"},
                                           WrapperLine{HostDoor::Line::kInheritedTelnet, CallerTalk::kTelnetText,
                                                       "InheritedTelnetText"},
                                           WrapperLine{HostDoor::Line::kInheritedTelnet, CallerTalk::kTelnetBinary,
                                                       "InheritedTelnet"}),
                         [](const ::testing::TestParamInfo<WrapperLine>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A name the caller chose to lead out of the upload directory, through
// real sz and rz: neither the guide's wrapper nor one that passes the name
// on unchecked gets another area's file credited.
class TelnetWrappers : public Wrappers {
 protected:
  std::string took;  // all the caller's tool took of the door's words
  void UploadCraftedName(const std::string& wrapper) {
    const std::string crafted = "\\..\\FILES\\B\\BIGGAME.ZIP";
    door.WriteFile("DOOR/Bimodem.com", wrapper, true);
    door.WriteFile("CALLER/" + crafted, "tiny");
    door.WriteFile("FILES/B/BIGGAME.ZIP", std::string(50000, 'b'));
    const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
    ToTheMainMenu();
    StartUpload();
    ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER", {"sz", "-q", crafted}, 60, 0, &heard), 0);
    took = heard;
    FinishUpload();
    ASSERT_TRUE(Heard("Press Key, <")) << door.seen();
    door.SendAfterPrompt("Q");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(Line(door.ReadFile("DOOR/SFDOORS.DAT"), 12), Line(before, 12)) << "no upload credited";
    EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs"), "");
    EXPECT_EQ(door.ReadFile("BBS/Callers.log").find("BIGGAME"), std::string::npos);
    EXPECT_EQ(door.ReadFile("FILES/B/BIGGAME.ZIP").size(), 50000u);
  }
};

TEST_P(TelnetWrappers, TheGuidesWrapperRefusesAnUploadNamedAsAPath) {
  UploadCraftedName(upload);
  EXPECT_NE(door.Console().find("refused the upload name"), std::string::npos) << door.Console();
}

TEST_P(TelnetWrappers, ARecordOfAnUploadNamedAsAPathIsNotLookedUp) {
  UploadCraftedName(
      "#!/bin/sh\n"
      "# Passes the caller's name on unchecked.\n"
      "mkdir -p INCOMING && cd INCOMING || exit 1\n"
      "rz -q -y 2>/dev/null\n"
      "for f in *; do\n"
      "  mv \"$f\" ../../UPLOADS/\n"
      "  corvane-standin --record ../Corbim.log R ok \"C:\\\\UPLOADS\\\\$f\" 'a big game, honestly'\n"
      "done\n");
  EXPECT_NE(door.Console().find("Recorded path with a . or .. part or an empty name, not looked up:"),
            std::string::npos)
      << door.Console();
  EXPECT_NE((took + door.seen()).find(" not found, You are not credited for the transfer."), std::string::npos);
}

// A caller who hangs up in the middle of an upload on a telnet line: the
// door ends as after any lost carrier, within seconds, nothing it started
// still running and nothing credited.
TEST_P(TelnetWrappers, ACallerWhoHangsUpMidTransferEndsTheDoorAndItsProgram) {
  door.WriteFile("DOOR/Bimodem.com", upload, true);
  door.WriteFile("CALLER/HUGE.BIN", std::string(20 * 1000 * 1000, 'h'));
  ToTheMainMenu();
  StartUpload();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER", {"sz", "-q", "HUGE.BIN"}, 60,
                          300000),
            kCallerHungUp);
  door.HangUp();
  EXPECT_EQ(door.Wait(10000), 0) << "the door ended by itself" << door.Console();
  EXPECT_EQ(ProcessesIn(door.root()), 0) << "nothing the door started is left";
  EXPECT_NE(door.ReadFile("BBS/Callers.log").find("Caller Dropped Carrier While using Corvane"), std::string::npos)
      << door.ReadFile("BBS/Callers.log");
  EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs"), "");
}

// A program that neither notices its line close nor ends on SIGHUP is
// killed: the door still ends.
TEST_P(TelnetWrappers, AProgramThatOutlivesTheCallerIsEndedForIt) {
  door.WriteFile("DOOR/Bimodem.com", "#!/bin/sh\ntrap '' HUP\ntouch STARTED\nwhile :; do sleep 1; done\n", true);
  ToTheMainMenu();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Bimenu !", 8000)) << door.seen();
  for (int tries = 0; tries < 100 && access((door.root() + "/DOOR/STARTED").c_str(), F_OK) != 0; ++tries) {
    door.WaitFor("\x01\x02never", 100);
  }
  door.HangUp();
  EXPECT_EQ(door.Wait(15000), 0) << door.Console();
  for (int tries = 0; tries < 30 && ProcessesIn(door.root()) > 0; ++tries) usleep(100000);
  EXPECT_EQ(ProcessesIn(door.root()), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, TelnetWrappers,
                         ::testing::Values(WrapperLine{HostDoor::Line::kTelnet, CallerTalk::kTelnetText, "Telnet"},
                                           WrapperLine{HostDoor::Line::kInheritedTelnet, CallerTalk::kTelnetBinary,
                                                       "InheritedTelnet"}),
                         [](const ::testing::TestParamInfo<WrapperLine>& info) { return std::string(info.param.name); });

}  // namespace
