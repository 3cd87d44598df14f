// The guide's rz and sz wrappers, taken from docs/SYSOP.md as written (only
// the tree's root put in), run as the door's Bimodem.com on each kind of
// line, with sz and rz on the caller's side: a file of every byte value
// goes up and another comes down, byte for byte, and both are credited.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/CallerTool.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/HostSession.h"

namespace {

using namespace std::string_view_literals;

bool HaveTool(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The guide's script whose second line starts with heading, its tree
// moved to root.
std::string GuideScript(const std::string& heading, const std::string& root) {
  const std::string guide = FileBytes(CORVANE_SOURCE_DIR "/docs/SYSOP.md");
  std::size_t at = guide.find("```sh\n#!/bin/sh\n" + heading);
  if (at == std::string::npos) return "";
  at += 6;
  std::string script = guide.substr(at, guide.find("```", at) - at);
  for (std::size_t p; (p = script.find("/srv/bbs")) != std::string::npos;)
    script.replace(p, 8, root);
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

// The column of the caller's terminal where text first appears in stream
// (what the caller's line carried, the transfer included), or -1: CR goes to
// column 0, a character one column on (wrapping after 80), BS one back, an
// ESC [ sequence moves nothing but a cursor position or column does.
int ColumnOf(const std::string& stream, const std::string& text) {
  const std::size_t at = stream.find(text);
  if (at == std::string::npos) return -1;
  int column = 0;
  for (std::size_t i = 0; i < at; ++i) {
    const unsigned char c = static_cast<unsigned char>(stream[i]);
    if (c == 0x1B && i + 1 < at && stream[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < at && (stream[end] < 0x40 || stream[end] > 0x7E)) ++end;
      if (end < at && (stream[end] == 'H' || stream[end] == 'f' || stream[end] == 'G')) {
        const std::string params = stream.substr(i + 2, end - i - 2);
        const std::size_t semi = params.find(';');
        const std::string col = stream[end] == 'G'          ? params
                                : semi == std::string::npos ? ""
                                                            : params.substr(semi + 1);
        column = col.empty() ? 0 : std::atoi(col.c_str()) - 1;
      }
      i = end;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c >= 0x20 && c != 0x7F) {
      column = (column + 1) % 80;
    }
  }
  return column;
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

  void ToTheMainMenu() { ::ToTheMainMenu(door, GetParam().talk == CallerTalk::kTelnetBinary); }

  // B, then waits until the wrapper has the line (it makes INCOMING).
  void StartUpload() {
    door.SendAfterPrompt("B");
    ASSERT_TRUE(door.WaitFor("Bimenu !", 8000)) << door.seen();
    for (int tries = 0; tries < 100 && access((door.root() + "/DOOR/INCOMING").c_str(), F_OK) != 0;
         ++tries) {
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
    ASSERT_TRUE(updating) << door.seen().substr(
        door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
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
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                          {"sz", "-q", "ALLBYTES.BIN"}, 60, 0, &heard),
            0)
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
  ASSERT_TRUE(
      door.WaitFor("\x18"
                   "B00",
                   8000))
      << "the door's sz starts: " << door.seen();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                          {"rz", "-q", "-y"}, 60, 0, &heard),
            0)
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

INSTANTIATE_TEST_SUITE_P(
    Lines, Wrappers,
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
    ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                            {"sz", "-q", crafted}, 60, 0, &heard),
              0);
    took = heard;
    FinishUpload();
    ASSERT_TRUE(Heard("Press Key, <")) << door.seen();
    door.SendAfterPrompt("Q");
    EXPECT_EQ(door.Wait(), 0);
    EXPECT_EQ(Line(door.ReadFile("DOOR/SFDOORS.DAT"), 12), Line(before, 12))
        << "no upload credited";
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
      "  corvane-standin --record ../Corbim.log R ok \"C:\\\\UPLOADS\\\\$f\" 'a big game, "
      "honestly'\n"
      "done\n");
  EXPECT_NE(
      door.Console().find("Recorded path with a . or .. part or an empty name, not looked up:"),
      std::string::npos)
      << door.Console();
  EXPECT_NE((took + door.seen()).find(" not found, You are not credited for the transfer."),
            std::string::npos);
}

// A caller who hangs up in the middle of an upload on a telnet line: the
// door ends as after any lost carrier, within seconds, nothing it started
// still running and nothing credited.
TEST_P(TelnetWrappers, ACallerWhoHangsUpMidTransferEndsTheDoorAndItsProgram) {
  door.WriteFile("DOOR/Bimodem.com", upload, true);
  door.WriteFile("CALLER/HUGE.BIN", std::string(20 * 1000 * 1000, 'h'));
  ToTheMainMenu();
  StartUpload();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                          {"sz", "-q", "HUGE.BIN"}, 60, 300000),
            kCallerHungUp);
  door.HangUp();
  EXPECT_EQ(door.Wait(10000), 0) << "the door ended by itself" << door.Console();
  EXPECT_EQ(ProcessesIn(door.root()), 0) << "nothing the door started is left";
  EXPECT_NE(door.ReadFile("BBS/Callers.log").find("Caller Dropped Carrier While using Corvane"),
            std::string::npos)
      << door.ReadFile("BBS/Callers.log");
  EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs"), "");
}

// A program that neither notices its line close nor ends on SIGHUP is
// killed: the door still ends.
TEST_P(TelnetWrappers, AProgramThatOutlivesTheCallerIsEndedForIt) {
  door.WriteFile("DOOR/Bimodem.com",
                 "#!/bin/sh\ntrap '' HUP\ntouch STARTED\nwhile :; do sleep 1; done\n", true);
  ToTheMainMenu();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Bimenu !", 8000)) << door.seen();
  for (int tries = 0; tries < 100 && access((door.root() + "/DOOR/STARTED").c_str(), F_OK) != 0;
       ++tries) {
    door.WaitFor("\x01\x02never", 100);
  }
  door.HangUp();
  EXPECT_EQ(door.Wait(15000), 0) << door.Console();
  for (int tries = 0; tries < 30 && ProcessesIn(door.root()) > 0; ++tries) usleep(100000);
  EXPECT_EQ(ProcessesIn(door.root()), 0);
}

// The download wrapper sends the whole list in one sz batch, finds a name
// in any case as the door does, records each file as sz saw it, and leaves
// the caller's screen in column 1 for the door.
TEST_P(TelnetWrappers, TheDownloadWrapperSendsTheListInOneBatchAndRecordsEachFile) {
  const std::string crc(20000, 'c'), two(30000, 't');
  door.WriteFile("DOOR/Bimodem.com", download, true);
  door.WriteFile("FILES/UTILS/Crc32.zip", crc);
  door.WriteFile("FILES/B/TWO.BIN", two);
  door.WriteFile("FILES/A/HAVE.BIN", "the door's copy");
  door.WriteFile("CALLER/HAVE.BIN", "the caller's own copy");
  door.WriteFile(
      "DOOR/Sendlist.txt",
      "C:\\FILES\\UTILS\\CRC32.ZIP\r\nC:\\FILES\\B\\TWO.BIN\r\nC:\\FILES\\A\\NONE.BIN\r\n"
      "C:\\FILES\\A\\HAVE.BIN\r\n");
  const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
  ToTheMainMenu();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(
      door.WaitFor("\x18"
                   "B00",
                   8000))
      << "the door's sz starts: " << door.seen();
  const std::size_t mark = door.seen().size();
  // Without -y the caller's rz skips HAVE.BIN, which it has already.
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER", {"rz", "-q"},
                          60, 0, &heard),
            0)
      << door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
  const std::string during = heard;
  FinishDownload();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  EXPECT_TRUE(door.ReadFile("CALLER/Crc32.zip") == crc);
  EXPECT_TRUE(door.ReadFile("CALLER/TWO.BIN") == two);
  EXPECT_EQ(door.ReadFile("CALLER/HAVE.BIN"), "the caller's own copy");
  const std::string log = door.ReadFile("BBS/Callers.log");
  EXPECT_NE(log.find("Crc32.zip was successfully downloaded using Corvane"), std::string::npos)
      << log;
  EXPECT_NE(log.find("TWO.BIN was successfully downloaded using Corvane"), std::string::npos)
      << log;
  EXPECT_NE(log.find("HAVE.BIN was aborted during downloading using Corvane"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("NONE.BIN"), std::string::npos) << log;
  EXPECT_NE(door.Console().find("C:\\FILES\\A\\NONE.BIN: no such file in"), std::string::npos)
      << door.Console();
  const std::string after = door.ReadFile("DOOR/SFDOORS.DAT");
  EXPECT_EQ(std::stoi(Line(after, 13)), std::stoi(Line(before, 13)) + 3)
      << "two sent and one aborted";
  EXPECT_EQ(std::stoi(Line(after, 26)), std::stoi(Line(before, 26)) + 2)
      << "the day counts completed ones";
  EXPECT_EQ(access((door.root() + "/DOOR/Sendlist.txt").c_str(), F_OK), -1)
      << "the list is used up";
  EXPECT_EQ(ColumnOf(during + door.seen().substr(mark), "Updating Your Records"), 0)
      << "the door's text after the transfer starts in column 1";
}

// Names a caller chose that a shell or a listing would take for something
// else: each arrives under a safe DOS name, said on the console.
TEST_P(TelnetWrappers, TheUploadWrapperGivesDotAndDashNamesASafeDosName) {
  door.WriteFile("DOOR/Bimodem.com", upload, true);
  door.WriteFile("CALLER/.profile", "a dot name");
  door.WriteFile("CALLER/-rf", "a dash name");
  door.WriteFile("CALLER/--help", "an option name");
  ToTheMainMenu();
  StartUpload();
  const std::size_t mark = door.seen().size();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                          {"sz", "-q", "--", ".profile", "-rf", "--help"}, 60, 0, &heard),
            0);
  const std::string during = heard;
  FinishUpload();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Heard("1.........10"))
        << "asked for upload " << i << "'s description: " << door.seen();
    door.SendAfterPrompt("a file with an awkward name\r");
    ASSERT_TRUE(door.WaitFor("Thanks for Sending")) << door.seen();
  }
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  struct Arrival {
    const char* sent;
    const char* placed;
    const char* bytes;
  };
  const Arrival arrivals[] = {{".profile", "PROFILE", "a dot name"},
                              {"-rf", "RF", "a dash name"},
                              {"--help", "HELP", "an option name"}};
  const std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
  for (const Arrival& a : arrivals) {
    SCOPED_TRACE(a.sent);
    EXPECT_EQ(door.ReadFile(std::string("UPLOADS/") + a.placed), a.bytes);
    EXPECT_NE(
        door.Console().find(std::string("received \"") + a.sent + "\" as C:\\UPLOADS\\" + a.placed),
        std::string::npos)
        << door.Console();
    EXPECT_NE(list.find(std::string(a.placed) + std::string(12 - std::strlen(a.placed), ' ')),
              std::string::npos)
        << list;
  }
  EXPECT_TRUE(std::filesystem::is_empty(door.root() + "/DOOR/INCOMING")) << "nothing left behind";
  EXPECT_EQ(ColumnOf(during + door.seen().substr(mark), "Updating Your Records"), 0)
      << "the door's text after the transfer starts in column 1";
}

// A caller who cancels an upload part-way (the terminal program's ZMODEM
// abort, the line kept): rz drops the part it got, nothing is recorded or
// credited, and the caller is back in the menu.
TEST_P(TelnetWrappers, AnUploadCancelledPartWayIsNotKeptOrCredited) {
  door.WriteFile("DOOR/Bimodem.com", upload, true);
  door.WriteFile("CALLER/HUGE.BIN", std::string(20 * 1000 * 1000, 'h'));
  const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
  ToTheMainMenu();
  StartUpload();
  ASSERT_EQ(RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                          {"sz", "-q", "HUGE.BIN"}, 60, 300000),
            kCallerHungUp);
  door.Send("\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b"sv);
  ASSERT_TRUE(door.WaitFor("Updating Your Records")) << door.Console();
  ASSERT_TRUE(door.WaitFor("Press Key, <"))
      << door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  EXPECT_NE(door.Console().find("No File Transfer recorded"), std::string::npos) << door.Console();
  EXPECT_EQ(Line(door.ReadFile("DOOR/SFDOORS.DAT"), 12), Line(before, 12)) << "no upload credited";
  EXPECT_EQ(door.ReadFile("UPLOADS/Sffiles.bbs"), "");
  EXPECT_FALSE(std::filesystem::exists(door.root() + "/UPLOADS/HUGE.BIN"));
  EXPECT_FALSE(std::filesystem::exists(door.root() + "/DOOR/INCOMING/HUGE.BIN"));
}

// Two nodes sharing one upload directory, each caller sending SAME.ZIP: a
// look-up program that holds each node's first look until the other node
// has looked too makes both find the name free before either places it.
// Each node must still place its own file under its own name.
TEST_P(TelnetWrappers, TwoNodesUploadingOneNameAtOnceEachPlaceTheirOwnFile) {
  HostDoor other{GetParam().line};
  std::filesystem::remove_all(other.root() + "/UPLOADS");
  std::filesystem::create_directory_symlink(door.root() + "/UPLOADS", other.root() + "/UPLOADS");
  const std::string barrier = door.root() + "/BARRIER", shims = door.root() + "/SHIMS";
  std::filesystem::create_directories(barrier);
  FILE* which = popen("command -v find", "r");
  char found[PATH_MAX] = {};
  ASSERT_TRUE(which && fgets(found, sizeof found, which)) << "no find";
  pclose(which);
  std::string find = found;
  find.erase(find.find_last_not_of("\n") + 1);
  door.WriteFile("SHIMS/find",
                 "#!/bin/sh\n" + find +
                     " \"$@\"\nstatus=$?\n"
                     "mark=\"" +
                     barrier +
                     "/$(printf '%s' \"$PWD\" | cksum | cut -d' ' -f1)\"\n"
                     "if [ ! -e \"$mark\" ]; then\n"
                     "  touch \"$mark\"; i=0\n"
                     "  while [ \"$(ls \"" +
                     barrier +
                     "\" | wc -l)\" -lt 2 ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n"
                     "fi\n"
                     "exit $status\n",
                 true);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (shims + ":" + path).c_str(), 1);
  door.WriteFile("DOOR/Bimodem.com", upload, true);
  other.WriteFile("DOOR/Bimodem.com", upload, true);
  const std::string first(40000, '1'), second(50000, '2');
  door.WriteFile("CALLER/SAME.ZIP", first);
  other.WriteFile("CALLER/SAME.ZIP", second);

  ToTheMainMenu();
  StartUpload();
  ASSERT_TRUE(other.Start());
  ASSERT_TRUE(other.WaitFor("to continue !")) << other.seen() << other.Console();
  other.SendAfterPrompt("\r");
  ASSERT_TRUE(other.WaitFor("Press Key, <")) << other.seen();
  other.SendAfterPrompt("B");
  ASSERT_TRUE(other.WaitFor("Bimenu !", 8000)) << other.seen();
  for (int tries = 0; tries < 100 && access((other.root() + "/DOOR/INCOMING").c_str(), F_OK) != 0;
       ++tries) {
    usleep(100000);
  }
  std::string otherHeard;
  int otherSent = -1;
  std::thread otherCaller([&] {
    otherSent = RunCallerTool(other.callerFd(), GetParam().talk, other.root() + "/CALLER",
                              {"sz", "-q", "SAME.ZIP"}, 60, 0, &otherHeard);
  });
  const int sent = RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                                 {"sz", "-q", "SAME.ZIP"}, 60, 0, &heard);
  otherCaller.join();
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(sent, 0);
  ASSERT_EQ(otherSent, 0);

  FinishUpload();
  ASSERT_TRUE(Heard("1.........10")) << door.seen();
  door.SendAfterPrompt("the first caller's file\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  other.Heard(otherHeard);
  bool updating = other.WaitFor("Updating Your Records", 500);
  for (int tries = 0; tries < 40 && !updating; ++tries) {
    other.Send("OO");
    updating = other.WaitFor("Updating Your Records", 500);
  }
  ASSERT_TRUE(updating) << other.seen();
  ASSERT_TRUE(other.WaitFor("1.........10")) << other.seen();
  other.SendAfterPrompt("the second caller's file\r");
  ASSERT_TRUE(other.WaitFor("Press Key, <")) << other.seen();
  other.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  EXPECT_EQ(other.Wait(), 0) << other.Console();

  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(barrier),
                          std::filesystem::directory_iterator()),
            2)
      << "both nodes looked";
  const std::string same = door.ReadFile("UPLOADS/SAME.ZIP"),
                    renamed = door.ReadFile("UPLOADS/SAME~1.ZIP");
  EXPECT_TRUE((same == first && renamed == second) || (same == second && renamed == first))
      << "each caller's file under a name of its own: " << same.size() << " and " << renamed.size()
      << " bytes";
  const std::string list = door.ReadFile("UPLOADS/Sffiles.bbs");
  EXPECT_NE(list.find("SAME.ZIP "), std::string::npos) << list;
  EXPECT_NE(list.find("SAME~1.ZIP "), std::string::npos) << list;
  EXPECT_NE(door.Console().find("as C:\\UPLOADS\\SAME"), std::string::npos) << door.Console();
  EXPECT_NE(other.Console().find("as C:\\UPLOADS\\SAME"), std::string::npos) << other.Console();
  EXPECT_NE(door.Console().find("as C:\\UPLOADS\\SAME.ZIP") == std::string::npos,
            other.Console().find("as C:\\UPLOADS\\SAME.ZIP") == std::string::npos)
      << "one node placed SAME.ZIP, the other SAME~1.ZIP";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TelnetWrappers,
    ::testing::Values(WrapperLine{HostDoor::Line::kTelnet, CallerTalk::kTelnetText, "Telnet"},
                      WrapperLine{HostDoor::Line::kInheritedTelnet, CallerTalk::kTelnetBinary,
                                  "InheritedTelnet"}),
    [](const ::testing::TestParamInfo<WrapperLine>& info) { return std::string(info.param.name); });

}  // namespace
