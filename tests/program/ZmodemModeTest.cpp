// Key B under "transfer = zmodem" on the real binary, with real sz and rz
// on the caller's side: the door sends what the caller chose in one batch,
// receives his upload, and credits only what arrived.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/CallerTool.h"
#include "support/Callers.h"
#include "support/DosText.h"
#include "support/HostDoor.h"
#include "support/HostSession.h"

namespace {

using namespace std::string_view_literals;

// 60 KB holding every byte value, with runs of the bytes lines and telnet
// treat specially (0xFF, CR, CR NUL, CR LF, the ZMODEM escape 0x18).
std::string EveryByte(int seed) {
  std::string bytes;
  for (int i = 0; bytes.size() < 60000; ++i) {
    bytes.push_back(static_cast<char>((i + seed) % 256));
    if (i % 997 == 0) bytes += "\xFF\xFF\r\r\0\r\n\x18\x18\x11\x13"sv;
  }
  return bytes;
}

std::string Line(const std::string& file, int line) {
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = file.find("\r\n", at) + 2;
  return file.substr(at, file.find("\r\n", at) - at);
}

// The names a directory holds, "." and ".." left out, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct ModeLine {
  HostDoor::Line line;
  CallerTalk talk;
  const char* name;
};

class ZmodemMode : public ::testing::TestWithParam<ModeLine> {
 protected:
  void SetUp() override {
    if (!HaveTool("rz") || !HaveTool("sz")) GTEST_SKIP() << "lrzsz is not installed";
    std::string machine = door.ReadFile("DOOR/Machine.cfg");
    door.WriteFile("DOOR/Machine.cfg", machine + "transfer = zmodem\n");
    // The rig's caller at 57600 bps with 9,999,999 bytes a day to download.
    door.WriteFile("DOOR/SFDOORS.DAT",
                   DosLines(Changed(kRigCaller, {{5, "57600"}, {27, "9999999"}})));
    // The door's private folders go where the test sees them.
    if (const char* was = std::getenv("TMPDIR")) tmpdir = was;
    setenv("TMPDIR", (door.root() + "/tmp").c_str(), 1);
    door.WriteFile("tmp/.keep", "");
    unlink((door.root() + "/tmp/.keep").c_str());
  }

  void TearDown() override {
    if (tmpdir)
      setenv("TMPDIR", tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  void ToTheMainMenu() { ::ToTheMainMenu(door, GetParam().talk == CallerTalk::kTelnetBinary); }

  // Key B: the names typed at the door's prompt, the choice confirmed and
  // the upload question answered.
  void Choose(const std::string& names, bool upload) {
    door.SendAfterPrompt("B");
    ASSERT_TRUE(door.WaitFor(" Download: ")) << Tail();
    door.SendAfterPrompt(names + "\r");
    if (!names.empty()) {
      ASSERT_TRUE(door.WaitFor("Download these files? (Y/N) ")) << Tail();
      door.SendAfterPrompt("Y");
    }
    ASSERT_TRUE(door.WaitFor("also upload files in this transfer? (Y/N) ")) << Tail();
    door.SendAfterPrompt(upload ? "Y" : "N");
  }

  // The caller's tool runs once the door's side has started.
  int CallerTool(const std::vector<std::string>& argv, std::size_t hangUpAfter = 0) {
    return RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER", argv, 60,
                         hangUpAfter, &heard);
  }

  // The door's words after a transfer: in what the tool took, else still to come.
  bool Heard(const std::string& text, int timeoutMs = 10000) {
    std::size_t at = heard.find(text);
    if (at == std::string::npos) return door.WaitFor(text, timeoutMs);
    heard.erase(0, at + text.size());
    return true;
  }

  // Whether a process works in the upload directory's private folder (the
  // door's rz), waiting up to 20 seconds for one.
  bool WaitForDoorsRz() {
    const std::string folder = door.root() + "/UPLOADS/.corvane-zmodem-";
    for (int tries = 0; tries < 200; ++tries) {
      if (DIR* proc = opendir("/proc")) {
        bool found = false;
        while (dirent* entry = readdir(proc)) {
          char target[4096];
          const std::string link = std::string("/proc/") + entry->d_name + "/cwd";
          const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
          if (n > 0 && std::string(target, n).rfind(folder, 0) == 0) found = true;
        }
        closedir(proc);
        if (found) return true;
      }
      door.WaitFor("\x01\x02never", 100);
    }
    return false;
  }

  std::string Tail() const {
    return door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000 : 0);
  }

  HostDoor door{GetParam().line};
  std::string heard;
  std::optional<std::string> tmpdir;  // the test's own TMPDIR
};

TEST_P(ZmodemMode, OneKeyBDownloadsTwoFilesFromTwoAreasAndUploadsOneByteForByte) {
  const std::string game = EveryByte(1), text = EveryByte(2), up = EveryByte(3);
  door.WriteFile("FILES/A/GAME1.BIN", game);
  door.WriteFile("FILES/B/TEXT1.BIN", text);
  door.WriteFile("CALLER/my upload.bin", up);
  const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
  ToTheMainMenu();
  Choose("*.bin", true);
  ASSERT_TRUE(door.WaitFor("ZMODEM download")) << Tail();
  ASSERT_EQ(CallerTool({"rz", "-q", "-y"}), 0) << Tail();
  // On a line the caller's rz holds itself, rz can take the door's next
  // words too: the caller starts sz once the door's rz runs.
  ASSERT_TRUE(WaitForDoorsRz()) << Tail();
  // Its first ZRINIT says it has set its line up: what came before may be
  // flushed.
  door.WaitFor(
      "\x18"
      "B01",
      5000);
  ASSERT_EQ(CallerTool({"sz", "-q", "my upload.bin"}), 0) << Tail();
  bool updating = Heard("Updating Your Records", 0);
  for (int tries = 0; tries < 40 && !updating; ++tries) {
    door.Send("OO");
    updating = door.WaitFor("Updating Your Records", 500);
  }
  ASSERT_TRUE(updating) << Tail();
  ASSERT_TRUE(Heard("1.........10")) << "asked for the upload's description: " << Tail();
  door.SendAfterPrompt("every byte there is\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << Tail();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  EXPECT_TRUE(door.ReadFile("CALLER/GAME1.BIN") == game) << "the first download, byte for byte";
  EXPECT_TRUE(door.ReadFile("CALLER/TEXT1.BIN") == text) << "the second, byte for byte";
  EXPECT_TRUE(door.ReadFile("UPLOADS/MYUPLOAD.BIN") == up) << "the upload, byte for byte";
  EXPECT_NE(door.ReadFile("UPLOADS/Sffiles.bbs").find("MYUPLOAD.BIN"), std::string::npos);
  EXPECT_EQ(Names(door.root() + "/UPLOADS"),
            (std::vector<std::string>{"MYUPLOAD.BIN", "Sffiles.bbs"}))
      << "nothing left behind";
  const std::string after = door.ReadFile("DOOR/SFDOORS.DAT");
  EXPECT_EQ(std::stoi(Line(after, 12)), std::stoi(Line(before, 12)) + 1) << "one upload credited";
  EXPECT_EQ(std::stoi(Line(after, 13)), std::stoi(Line(before, 13)) + 2) << "two downloads";
  const std::string callers = door.ReadFile("BBS/Callers.log");
  EXPECT_NE(callers.find("GAME1.BIN was successfully downloaded"), std::string::npos) << callers;
}

// What the transfers left in the door's temporary folder and the upload
// directory beside the list.
std::vector<std::string> LeftBehind(const HostDoor& door) {
  std::vector<std::string> left;
  for (const std::string& name : Names(door.root() + "/tmp")) left.push_back("tmp/" + name);
  for (const std::string& name : Names(door.root() + "/UPLOADS"))
    if (name != "Sffiles.bbs") left.push_back("UPLOADS/" + name);
  return left;
}

// The caller's rz skips a file he has: sz did not get it through, so it is
// recorded aborted and credited nothing; the other file is credited.
TEST_P(ZmodemMode, AFileTheCallerSkipsIsRecordedAbortedAndNotCredited) {
  const std::string game = EveryByte(1);
  door.WriteFile("FILES/A/GAME1.BIN", game);
  door.WriteFile("FILES/B/TEXT1.BIN", "a text the caller has already");
  door.WriteFile("CALLER/TEXT1.BIN", "a text the caller has already");
  const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
  ToTheMainMenu();
  Choose("game1.bin text1.bin", false);
  ASSERT_TRUE(door.WaitFor("ZMODEM download")) << Tail();
  ASSERT_EQ(CallerTool({"rz", "-q"}), 0) << Tail();
  ASSERT_TRUE(Heard("Press Key, <", 30000)) << Tail();
  EXPECT_TRUE(door.ReadFile("CALLER/GAME1.BIN") == game);
  std::string after = door.ReadFile("DOOR/SFDOORS.DAT");
  EXPECT_EQ(std::stoi(Line(after, 13)), std::stoi(Line(before, 13)) + 1) << "one download";
  const std::string callers = door.ReadFile("BBS/Callers.log");
  EXPECT_NE(callers.find("GAME1.BIN was successfully downloaded"), std::string::npos) << callers;
  EXPECT_NE(callers.find("TEXT1.BIN was aborted during downloading"), std::string::npos) << callers;
  EXPECT_EQ(LeftBehind(door), std::vector<std::string>{});

  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ZmodemMode,
    ::testing::Values(ModeLine{HostDoor::Line::kPty, CallerTalk::kPlain, "Pty"},
                      ModeLine{HostDoor::Line::kRawSocket, CallerTalk::kPlain, "RawSocket"},
                      ModeLine{HostDoor::Line::kTelnet, CallerTalk::kTelnetText, "Telnet"}),
    [](const ::testing::TestParamInfo<ModeLine>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A host between the door and the caller that turns every LF the door sends
// into CR LF, as some BBSes do: sz must escape control characters for a
// download to survive it (zmodem escape = yes), and breaks without.
TEST(ZmodemEscape, ADownloadThroughAHostThatRewritesLineFeedsNeedsTheEscapeSetting) {
  if (!HaveTool("rz") || !HaveTool("sz")) GTEST_SKIP() << "lrzsz is not installed";
  std::string file;
  for (int i = 0; i < 40000; ++i) file.push_back(static_cast<char>(i % 256));
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "zmodem escape = yes" : "no escaping");
    HostDoor door(HostDoor::Line::kRawSocket);
    door.WriteFile("DOOR/Machine.cfg", door.ReadFile("DOOR/Machine.cfg") + "transfer = zmodem\n" +
                                           (escape ? "zmodem escape = yes\n" : ""));
    door.WriteFile("DOOR/SFDOORS.DAT",
                   DosLines(Changed(kRigCaller, {{5, "57600"}, {27, "9999999"}})));
    door.WriteFile("FILES/A/ALLBYTES.BIN", file);
    door.WriteFile("CALLER/README", "the caller's folder");
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
    door.SendAfterPrompt("\r");
    ASSERT_TRUE(door.WaitFor("Press Key, <"));
    door.SendAfterPrompt("B");
    ASSERT_TRUE(door.WaitFor(" Download: "));
    door.SendAfterPrompt("allbytes.bin\r");
    ASSERT_TRUE(door.WaitFor("Download these files? (Y/N) "));
    door.SendAfterPrompt("Y");
    ASSERT_TRUE(door.WaitFor("(Y/N) "));
    door.SendAfterPrompt("N");
    ASSERT_TRUE(door.WaitFor("ZMODEM download"));

    // The host: LF becomes CR LF on the way to the caller's rz.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::atomic<bool> done{false};
    std::thread host([&] {
      char buffer[8192];
      while (!done) {
        pollfd p[2] = {{door.callerFd(), POLLIN, 0}, {pair[1], POLLIN, 0}};
        if (poll(p, 2, 50) <= 0) continue;
        if (p[0].revents & POLLIN) {
          const ssize_t n = read(door.callerFd(), buffer, sizeof buffer);
          if (n <= 0) break;
          std::string out;
          for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') out += '\r';
            out += buffer[i];
          }
          if (write(pair[1], out.data(), out.size()) < 0) break;
        }
        if (p[1].revents & POLLIN) {
          const ssize_t n = read(pair[1], buffer, sizeof buffer);
          if (n <= 0 || write(door.callerFd(), buffer, static_cast<std::size_t>(n)) < 0) break;
        }
      }
    });
    RunCallerTool(pair[0], CallerTalk::kPlain, door.root() + "/CALLER", {"rz", "-q", "-y"}, 40);
    done = true;
    host.join();
    close(pair[0]);
    close(pair[1]);
    const bool arrived = door.ReadFile("CALLER/ALLBYTES.BIN") == file;
    EXPECT_EQ(arrived, escape) << "byte for byte only with the escaping";
    door.HangUp();
    door.Wait(20000);
  }
}

}  // namespace
