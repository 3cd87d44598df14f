// A real Linux transfer tool over the line the door lends: the caller, on a
// pty or on a loopback socket the door answers without telnet, sends a file
// with ZMODEM; the door's Bimodem.com receives it with rz and records it, and
// the door credits the upload.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/CallerTool.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"

namespace {

using namespace std::string_view_literals;

// The caller's line, and the words after it in Machine.cfg; for a door32
// line, the DOOR32.SYS a host wrote (in tests/program/samples) and the
// descriptor it names.
struct ToolLine {
  HostDoor::Line line;
  const char* words;
  CallerTalk talk;
  const char* name;
  const char* door32Sample = nullptr;
  int handle = 3;
};

class TransferTool : public ::testing::TestWithParam<ToolLine> {};

TEST_P(TransferTool, AZmodemUploadOverTheLentLineIsCredited) {
  if (!HaveTool("rz") || !HaveTool("sz")) GTEST_SKIP() << "lrzsz is not installed";
  HostDoor door(GetParam().line, GetParam().words);
  const std::string arrivals = door.root() + "/ARRIVALS";
  door.WriteFile("ARRIVALS/.keep", "");
  door.WriteFile("DOOR/Bimodem.com",
                 "#!/bin/sh\n"
                 "# Receives with rz, then records each arrival for the door.\n"
                 "cd '" +
                     arrivals +
                     "' || exit 1\n"
                     "touch ../LENT\n"
                     "rz -q -y 2>/dev/null || true\n"
                     "for f in *; do\n"
                     "  [ -f \"$f\" ] || continue\n"
                     "  mv \"$f\" ../UPLOADS/\n"
                     "  '" CORVANE_STANDIN "' --record '" +
                     door.root() +
                     "/DOOR/Corbim.log' R ok "
                     "\"C:\\\\UPLOADS\\\\$f\" 'Sent over zmodem by the caller'\n"
                     "done\n",
                 true);
  // Every byte but the telnet escape, so that a translation on the way would show.
  std::string file;
  for (int i = 0; i < 20000; ++i) file.push_back(static_cast<char>(i % 255));
  door.WriteFile("CALLER/NEWFILE.TXT", file);
  if (GetParam().door32Sample) {
    door.WriteFile("DOOR/DOOR32.SYS",
                   FileBytes(std::string(CORVANE_SOURCE_DIR "/tests/program/samples/") +
                             GetParam().door32Sample));
    door.InheritedAs(GetParam().handle);
  }
  door.Start();
  if (GetParam().talk == CallerTalk::kTelnetBinary) {
    // As BBS terminal programs do: binary both ways, asked at once.
    door.Send("\xFF\xFB\x00\xFF\xFD\x00"sv);
    ASSERT_TRUE(door.WaitFor("\xFF\xFD\x00"sv)) << "the door takes the caller's binary";
    ASSERT_TRUE(door.WaitFor("\xFF\xFB\x00"sv)) << "the door sends in binary";
  }

  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Bimenu !", 8000)) << door.seen();
  // The caller starts the upload once the door has handed the line over:
  // a sender started earlier races the door for the first handshake bytes.
  bool lent = false;
  for (int tries = 0; tries < 100 && !lent; ++tries) {
    lent = access((door.root() + "/LENT").c_str(), F_OK) == 0;
    if (!lent) door.WaitFor("\x01\x02never", 100);
  }
  ASSERT_TRUE(lent) << door.seen();

  // On a telnet line the tool's telnet layer reads until sz ends, and the
  // door's first words after the transfer can come before that.
  std::string heard;
  int sent = RunCallerTool(door.callerFd(), GetParam().talk, door.root() + "/CALLER",
                           {"sz", "-q", "NEWFILE.TXT"}, 60, 0, &heard);
  door.Heard(heard);
  ASSERT_EQ(sent, 0) << "sz failed or timed out; the door sent: "
                     << door.seen().substr(door.seen().size() > 2000 ? door.seen().size() - 2000
                                                                     : 0);

  // rz empties its input before it waits for the sender's closing "OO", so
  // on a fast line it can miss it and wait 10 s a try: the caller's side
  // says it again until the door has the line back (a minute at most, as a
  // loaded machine can make rz miss it more than once).
  bool updating = false;
  for (int tries = 0; tries < 120 && !updating; ++tries) {
    door.Send("OO");
    updating = door.WaitFor("Updating Your Records", 500);
  }
  ASSERT_TRUE(updating) << door.seen();
  ASSERT_TRUE(door.WaitFor("Verified", 5000)) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_TRUE(door.ReadFile("UPLOADS/NEWFILE.TXT") == file) << "the file arrived byte for byte";
  EXPECT_NE(door.ReadFile("UPLOADS/Sffiles.bbs").find("NEWFILE.TXT"), std::string::npos);
  EXPECT_NE(door.ReadFile("UPLOADS/Sffiles.bbs").find("Sent over zmodem"), std::string::npos);
}

// On a pty the modes sz sets on the master are the slave's, the door's line:
// the upload also shows that line starts with ordinary control characters.
// A utf8 line hands the program the line below, untranslated.
INSTANTIATE_TEST_SUITE_P(
    Lines, TransferTool,
    ::testing::Values(
        ToolLine{HostDoor::Line::kPty, "", CallerTalk::kPlain, "Pty"},
        ToolLine{HostDoor::Line::kRawSocket, "", CallerTalk::kPlain, "RawSocket"},
        ToolLine{HostDoor::Line::kTelnet, " utf8", CallerTalk::kTelnetText, "Utf8Telnet"},
        ToolLine{HostDoor::Line::kTelnet, "", CallerTalk::kTelnetText, "Telnet"},
        ToolLine{HostDoor::Line::kTelnet, "", CallerTalk::kTelnetBinary, "TelnetBinary"},
        ToolLine{HostDoor::Line::kStdioPty, "", CallerTalk::kPlain, "StdioPty"},
        ToolLine{HostDoor::Line::kStdioSocket, "", CallerTalk::kPlain, "StdioSocket"},
        // A host that writes comm type 2 (telnet) for the socket it hands
        // over as descriptor 15 while it relays plain bytes: raw on the
        // door32 line takes them as they are.
        ToolLine{HostDoor::Line::kSocketPair, " raw", CallerTalk::kPlain, "Door32RawOverTelnetType",
                 "synchronet-11-lines-LF.DOOR32.SYS", 15}),
    [](const ::testing::TestParamInfo<ToolLine>& info) { return std::string(info.param.name); });

}  // namespace
