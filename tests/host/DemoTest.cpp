// `make demo` as a sysop runs it: the real door in a fresh copy of demo/,
// keys from stdin, the console on stdout.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Demo, ALocalSessionShowsTheCallerAndEndsWithZero) {
  std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                  ("corvane-demo-" + std::to_string(::getpid()));
  std::filesystem::path screen = scratch.string() + ".out";
  // Enter at the welcome screen, then Q at the main menu.
  std::string command = "printf '\\rQ' | CORVANE_DEMO_DIR='" + scratch.string() + "' bash '" +
                        CORVANE_SOURCE_DIR "/demo/run.sh' '" CORVANE_BINARY "' >'" +
                        screen.string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::string shown = Slurp(screen);
  ASSERT_TRUE(WIFEXITED(status)) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("User:      Demo Caller\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ID Number: 42\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Returning to Spitfire BBS !"), std::string::npos) << shown;
  // The sysop's area (security 100) is not offered to a caller of level 50.
  EXPECT_EQ(Slurp(scratch / "DOOR" / "Corfile.dat"),
            "C:\\FILES\\UTILS\\\r\nC:\\FILES\\GAMES\\\r\nC:\\FILES\\TEXTS\\\r\n");
  std::filesystem::remove_all(scratch);
  std::filesystem::remove(screen);
}

}  // namespace
