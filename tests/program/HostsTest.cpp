// The guide's Hosts chapter, block by block: the door started exactly as a
// block says (its command line with the host's placeholders filled in, the
// socket on the descriptor the host uses or on the port it opens, the drop
// file where the host writes it, the host's working directory), with the
// test as the host, for a whole session with an upload and a download.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/DosText.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/HostSession.h"

namespace {

struct HostBlock {
  const char* name;
  HostDoor::Line line;
  int descriptor;        // where the host leaves the caller's socket (0: on a port it opens)
  const char* sample;    // the drop file from tests/program/samples; empty: a DOOR32.SYS below
  const char* dropFile;  // where the host writes it, below the root
  const char* startIn;   // the host's working directory for the door, below the root
  const char* command;   // the block's command line
  const char* greeting;  // the name the menus address the caller by
};

// The command line as the host runs it: its placeholders filled in, the
// words split at blanks outside single quotes, the program left out (the
// rig runs the binary under test).
std::vector<std::string> HostWords(std::string command,
                                   const std::vector<std::pair<std::string, std::string>>& fill) {
  for (const auto& [from, to] : fill) {
    for (std::size_t at; (at = command.find(from)) != std::string::npos;) {
      command.replace(at, from.size(), to);
    }
  }
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  words.erase(words.begin());
  return words;
}

std::string SampleFile(const std::string& name) {
  return FileBytes(CORVANE_SOURCE_DIR "/tests/program/samples/" + name);
}

// The guide with every run of blanks and line ends as one blank, as its
// prose wraps a command line.
std::string GuideText() {
  std::string text;
  for (const char c : FileBytes(CORVANE_SOURCE_DIR "/docs/SYSOP.md")) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
  }
  return text;
}

class Hosts : public ::testing::TestWithParam<HostBlock> {};

TEST_P(Hosts, TheBlocksCommandLineRunsAWholeSession) {
  const HostBlock& b = GetParam();
  std::string command = b.command;
  if (command.rfind("/usr/local/bin/", 0) == 0) command.erase(0, 15);
  ASSERT_NE(GuideText().find(command), std::string::npos)
      << "the guide's Hosts chapter gives " << command;
  HostDoor door(b.line);
  // Nothing in the door's directory says where the caller or the drop file
  // is: the command line does.
  door.WriteFile("DOOR/Machine.cfg", "drive C = " + door.root() + "\n");
  std::remove((door.root() + "/DOOR/SFDOORS.DAT").c_str());
  const std::string handle = std::to_string(b.descriptor);
  door.WriteFile(b.dropFile, *b.sample ? SampleFile(b.sample)
                                       : DosLines({"2", handle, "38400", "A Host", "7",
                                                   "JOHN CALLER", "Johnny", "20", "45", "1", "1"}));
  door.WriteFile(std::string(b.startIn) + "/.keep", "");
  door.StartIn(b.startIn);
  if (b.descriptor > 0) door.InheritedAs(b.descriptor);
  const std::string drop = door.root() + "/" + b.dropFile;
  const std::string node = door.root() + "/DOOR";
  door.Arguments(HostWords(b.command, {{"/srv/bbs/NODE%#", node},
                                       {"/srv/bbs/NODE%N", node},
                                       {"/srv/bbs/NODE{node}", node},
                                       {"/sbbs/node%#", door.root() + "/sbbs/node1"},
                                       {"%f", drop},
                                       {"%R", drop},
                                       {"{dropFilePath}", drop},
                                       {"%P", drop.substr(0, drop.rfind('/') + 1)},
                                       {"%H", handle},
                                       {"{srvPort}", std::to_string(door.telnetPort())}}));
  WholeSession(door, b.greeting);
  ExpectTheTransfersCredited(door);
  EXPECT_EQ(door.ReadFile("DOOR/SFDOORS.DAT"), "") << "no drop file in the door's directory";
}

// The command lines as docs/SYSOP.md gives them under Hosts (checked above).
INSTANTIATE_TEST_SUITE_P(
    Blocks, Hosts,
    ::testing::Values(
        HostBlock{"Synchronet", HostDoor::Line::kSocketPair, 15, "wwiv-52-lines-LF.DOOR.SYS",
                  "sbbs/node1/DOOR.SYS", "sbbs/node1",
                  "/usr/local/bin/corvane -C /srv/bbs/NODE%# --drop-file %f --set 'com1 = fd %H "
                  "raw' --set 'hangup file = /sbbs/node%#/hangup.now'",
                  "TEST CALLER"},
        HostBlock{"Enigma", HostDoor::Line::kConnect, 0, "enigma-11-lines-CRLF.DOOR32.SYS",
                  "enigma/drop/node1/DOOR32.SYS", "DOOR",
                  "/usr/local/bin/corvane --drop-file {dropFilePath} --set 'com1 = connect "
                  "127.0.0.1:{srvPort} raw'",
                  "Ada Sysop"},
        HostBlock{
            "Mystic", HostDoor::Line::kSocketPair, 9, "", "mystic/temp1/DOOR32.SYS", "mystic",
            "/usr/local/bin/corvane -C /srv/bbs/NODE%N --drop-file %PDOOR32.SYS --set 'com1 = "
            "door32'",
            "Johnny"},
        HostBlock{"Door32", HostDoor::Line::kInheritedTelnet, 5, "", "host/node1/DOOR32.SYS",
                  "host", "corvane -C /srv/bbs/NODE%N --drop-file %f --set 'com1 = door32'",
                  "Johnny"},
        HostBlock{"Wwiv", HostDoor::Line::kSocketPair, 6, "wwiv-52-lines-LF.DOOR.SYS",
                  "wwiv/e/1/temp/DOOR.SYS", "wwiv",
                  "/usr/local/bin/corvane -C /srv/bbs/NODE%N --drop-file %R --set 'com1 = fd %H "
                  "raw'",
                  "TEST CALLER"}),
    [](const ::testing::TestParamInfo<HostBlock>& info) { return std::string(info.param.name); });

}  // namespace
