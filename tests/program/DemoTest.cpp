// `make demo` as a sysop runs it: the real door in a fresh copy of demo/,
// keys from stdin, the console on stdout.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/FileBytes.h"

namespace {

// Runs `make demo`'s script in a scratch copy with keys piped in by a shell
// command; returns its exit status and what it showed.
struct DemoRun {
  std::filesystem::path scratch;
  int status = -1;
  std::string shown;
};

DemoRun RunDemo(const std::string& name, const std::string& keys) {
  DemoRun run;
  run.scratch = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::path screen = run.scratch.string() + ".out";
  std::string command = "(" + keys + ") | CORVANE_DEMO_DIR='" + run.scratch.string() + "' bash '" +
                        CORVANE_SOURCE_DIR "/demo/run.sh' '" CORVANE_BINARY "' >'" +
                        screen.string() + "' 2>&1";
  run.status = std::system(command.c_str());
  run.shown = FileBytes(screen);
  std::filesystem::remove(screen);
  return run;
}

TEST(Demo, ALocalSessionShowsTheCallerAndEndsWithZero) {
  // Enter at the welcome screen, then Q at the main menu.
  DemoRun run = RunDemo("corvane-demo", "printf '\\rQ'");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.shown;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.shown;
  EXPECT_NE(run.shown.find("User:      Demo Caller\r\n"), std::string::npos) << run.shown;
  EXPECT_NE(run.shown.find("ID Number: 42\r\n"), std::string::npos) << run.shown;
  EXPECT_NE(run.shown.find("Returning to Spitfire BBS !"), std::string::npos) << run.shown;
  // The sysop's area (security 100) is not offered to a caller of level 50.
  EXPECT_EQ(FileBytes(run.scratch / "DOOR" / "Corfile.dat"),
            "C:\\FILES\\UTILS\\\r\nC:\\FILES\\GAMES\\\r\nC:\\FILES\\TEXTS\\\r\n");
  std::filesystem::remove_all(run.scratch);
}

// `make demo` with its stand-in Bimodem.com: the sysop starts a transfer,
// describes the upload it makes, and the upload is listed.
TEST(Demo, ATransferUploadsDemoTxtAndListsItWithItsDescription) {
  // Enter at the welcome screen, B, N to automatic log-off, the description
  // once it is asked for, then Q.
  DemoRun run = RunDemo("corvane-demo-xfer",
                        "printf '\\rBN'; sleep 1; printf 'A demo upload\\r'; sleep 1; printf 'Q'");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.shown;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.shown;
  EXPECT_EQ(FileBytes(run.scratch / "UPLOADS" / "DEMO.TXT").size(), 2000u);
  std::string list = FileBytes(run.scratch / "UPLOADS" / "Sffiles.bbs");
  EXPECT_NE(list.find("DEMO.TXT        2,000  "), std::string::npos) << list;
  EXPECT_NE(list.find("  A Demo Upload\r\n"), std::string::npos) << list;
  EXPECT_NE(run.shown.find("Returning to Spitfire BBS !"), std::string::npos) << run.shown;
  std::filesystem::remove_all(run.scratch);
}

}  // namespace
