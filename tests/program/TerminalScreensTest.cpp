// The real door's screens as a caller's terminal emulator shows them: a
// session on a `utf8` line, rendered by pyte in a window of 80x25 and of
// 132x43, on a dark and on a light terminal, shows the same rows in the same
// colours, every cell the door wrote or cleared on black. Skipped where no
// Python with pyte is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/HostDoor.h"

namespace {

// A Python interpreter that has pyte, or "" when none has.
std::string PythonWithPyte() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import pyte' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// The screens of a stream as render_screens.py writes them.
std::string Render(const std::string& python, const std::string& streamFile, int columns, int rows,
                   const char* theme) {
  const std::string command = python + " " + CORVANE_SOURCE_DIR +
                              "/tests/support/render_screens.py " + std::to_string(columns) + " " +
                              std::to_string(rows) + " " + theme + " < " + streamFile;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) out += "FAULT the renderer failed\n";
  return out;
}

// What a telnet client shows of a stream: its option talk taken out.
std::string WithoutTelnet(const std::string& stream) {
  std::string shown;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(stream[i]);
    if (b != 0xFF || i + 1 >= stream.size()) {
      shown.push_back(stream[i]);
      continue;
    }
    const uint8_t command = static_cast<uint8_t>(stream[++i]);
    if (command == 0xFF) {
      shown.push_back(stream[i]);
    } else if (command >= 0xFB && command <= 0xFE) {
      ++i;  // WILL, WONT, DO, DONT and their option
    } else if (command == 0xFA) {
      while (i + 1 < stream.size() && !(stream[i] == '\xFF' && stream[i + 1] == '\xF0')) ++i;
      ++i;  // a subnegotiation, to IAC SE
    }
  }
  return shown;
}

std::string Faults(const std::string& screens) {
  std::string faults;
  for (std::size_t at = screens.find("FAULT"); at != std::string::npos;
       at = screens.find("FAULT", at + 1)) {
    faults += screens.substr(at, screens.find('\n', at) - at) + "\n";
    if (faults.size() > 2000) break;
  }
  return faults;
}

// Where two renderings part: the line of each, after the screen it is in.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0, screen = 0;
  for (;;) {
    const std::size_t endA = a.find('\n', at), endB = b.find('\n', at);
    const std::string lineA = a.substr(at, endA - at), lineB = b.substr(at, endB - at);
    if (lineA != lineB)
      return a.substr(screen, a.find('\n', screen) - screen) + "\n" + lineA + "\n" + lineB;
    if (endA == std::string::npos || endB == std::string::npos) return "";
    if (lineA.starts_with("===")) screen = at;
    at = endA + 1;
  }
}

TEST(TerminalScreens, EveryScreenIsTheSameAtAnySizeAndOnAnyBackground) {
  const std::string python = PythonWithPyte();
  if (python.empty()) GTEST_SKIP() << "no Python with pyte (Debian package python3-pyte)";

  HostDoor door(HostDoor::Line::kTelnet, " utf8");
  door.UseStandIn("file ../UPLOADS/NEWGAME.ZIP 3000\nrecord R ok C:\\UPLOADS\\NEWGAME.ZIP\n");
  ASSERT_TRUE(door.Start()) << "no call to the door";
  // Welcome; the main menu, a key it does not offer, the mini menu, "?";
  // the file menu, the area list, an empty entry, the area prompt, area 2;
  // the listing; back; a transfer with an upload to describe; quit.
  struct Step {
    const char* waitFor;
    const char* keys;
  };
  const Step steps[] = {
      {"to continue !", "\r"},
      {"Press Key, <", "X"},
      {"Press Key, <", "?"},
      {"Press Key, <", "L"},
      {"Press Key <", "C"},
      {"Press Enter..! ", "\r"},
      {"Press Enter !..", "2"},
      {"2", "\r"},
      {"Press Key <", "S"},
      {"to continue !", "\r"},
      {"Press Key <", "R"},
      {"Press Key, <", "B"},
      {"1.........10", "Fresh beans for everyone"},
      {"everyone", "\r"},
      {"Press Key, <", "Q"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(door.WaitFor(step.waitFor)) << step.waitFor << ": " << door.seen();
    door.SendAfterPrompt(step.keys);
  }
  ASSERT_TRUE(door.WaitForHangUp()) << door.seen();
  EXPECT_EQ(door.Wait(), 0) << door.Console();

  const std::string streamFile = door.root() + "/caller.stream";
  std::ofstream(streamFile, std::ios::binary) << WithoutTelnet(door.seen());
  const std::string dark = Render(python, streamFile, 80, 25, "white-on-black");
  const std::string light = Render(python, streamFile, 80, 25, "black-on-white");
  const std::string wide = Render(python, streamFile, 132, 43, "black-on-white");

  // The session showed the door's screens, rows of art and text included.
  for (const char* shown :
       {"Please make a Selection!", "File Catagories !", "Change File Area", "README.TXT",
        "Thanks for Sending NEWGAME.ZIP", "Thanks for your cooperation."}) {
    EXPECT_NE(dark.find(shown), std::string::npos) << shown << "\n" << dark;
  }
  EXPECT_EQ(Faults(light), "") << "cells on the light terminal's own background";
  EXPECT_EQ(Faults(wide), "")
      << "cells on the light terminal's own background, or beyond column 80";
  EXPECT_EQ(FirstDifference(light, dark), "")
      << "a light 80x25 window shows the screens as a dark one does";
  EXPECT_EQ(FirstDifference(wide, dark), "")
      << "a light 132x43 window shows the screens as a dark 80x25 one does";
}

}  // namespace
