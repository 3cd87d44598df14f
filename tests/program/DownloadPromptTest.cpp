// The download prompt of the ZMODEM mode as a caller meets it on the real
// binary, on each kind of line: the prompt, the list of what matched, the
// question, choosing again, and no downloads.
#include <gtest/gtest.h>

#include <string>

#include "support/Callers.h"
#include "support/DosText.h"
#include "support/HostDoor.h"

namespace {

struct LineCase {
  const char* name;
  HostDoor::Line line;
  const char* words;
};

class DownloadPrompt : public ::testing::TestWithParam<LineCase> {};

TEST_P(DownloadPrompt, ShowsWhatMatchedAndLetsTheCallerChooseAgain) {
  HostDoor door(GetParam().line, GetParam().words);
  door.WriteFile("DOOR/Machine.cfg", door.ReadFile("DOOR/Machine.cfg") + "transfer = zmodem\n");
  door.WriteFile("DOOR/SFDOORS.DAT", DosLines(kAnn));
  door.WriteFile("FILES/A/GAMES.ZIP", std::string(1500, 'g'));
  door.WriteFile("FILES/B/README.TXT", std::string(300, 'r'));
  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor(" Download: ")) << door.seen();
  door.SendAfterPrompt("games.zip readme.txt nosuch.zip\r");
  ASSERT_TRUE(door.WaitFor(" Download these files? (Y/N) ")) << door.seen();
  const std::string list = door.seen();
  EXPECT_NE(list.find(" Games                           GAMES.ZIP           1,500"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find(" Texts                           README.TXT            300"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find(" nosuch.zip was not found in your file areas."), std::string::npos) << list;
  EXPECT_NE(list.find(" 2 files, 1,800 bytes: about 1 minute at 9600 bps."), std::string::npos)
      << list;
  // No: the prompt again, where Enter alone means no downloads.
  door.SendAfterPrompt("N");
  ASSERT_TRUE(door.WaitFor(" Download: ")) << door.seen();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor(" Will you also upload files in this transfer? (Y/N) ")) << door.seen();
  door.SendAfterPrompt("N");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  // Nothing was sent, so nothing was credited.
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), DosLines(kAnn));
}

INSTANTIATE_TEST_SUITE_P(Lines, DownloadPrompt,
                         ::testing::Values(LineCase{"Pty", HostDoor::Line::kPty, ""},
                                           LineCase{"Telnet", HostDoor::Line::kTelnet, ""},
                                           LineCase{"TelnetUtf8", HostDoor::Line::kTelnet, " utf8"},
                                           LineCase{"RawSocket", HostDoor::Line::kRawSocket, ""}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
