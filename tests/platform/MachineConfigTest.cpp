#include "platform/MachineConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
const ComSetting* Com(const MachineConfig& config, int port) {
  for (const ComSetting& com : config.coms)
    if (com.port == port) return &com;
  return nullptr;
}
std::string HostDir(const MachineConfig& config, char letter) {
  for (const DriveSetting& drive : config.drives)
    if (drive.letter == letter) return drive.hostDir;
  return "(none)";
}
}  // namespace

TEST(MachineConfig, AnEmptyFileGivesTheDefaults) {
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(ParseMachineConfig("# nothing here\n\n   \n", &config, &error)) << error;
  EXPECT_EQ(HostDir(config, 'C'), "/");
  ASSERT_EQ(config.coms.size(), 2u);
  EXPECT_EQ(Com(config, 1)->device, "/dev/ttyS0");
  EXPECT_EQ(Com(config, 2)->device, "/dev/ttyS1");
  EXPECT_TRUE(config.runCom.empty());
  EXPECT_FALSE(config.consoleCp437);
  EXPECT_EQ(config.volumeWaitSeconds, 60);
}

TEST(MachineConfig, EverySettingIsFilledIn) {
  const char* text =
      "drive C = /srv/bbs            # the BBS\r\n"
      "Drive d=/srv/files\n"
      "com1 = /dev/pts/7\n"
      "COM2 = listen 127.0.0.1:2323\n"
      "com3 = connect modem.example:23 raw\n"
      "com4 = fd 5\n"
      "com5 = listen [::1]:2424 RAW\n"
      "run   .com = dosemu -dumb\n"
      "console = CP437\n"
      "Volume  Wait = 120\n";
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(ParseMachineConfig(text, &config, &error)) << error;
  EXPECT_EQ(HostDir(config, 'C'), "/srv/bbs");
  EXPECT_EQ(HostDir(config, 'D'), "/srv/files");
  EXPECT_EQ(config.drives.size(), 2u);
  EXPECT_EQ(config.coms.size(), 5u);

  const ComSetting* com1 = Com(config, 1);
  EXPECT_EQ(com1->kind, ComSetting::kDevice);
  EXPECT_EQ(com1->device, "/dev/pts/7");
  const ComSetting* com2 = Com(config, 2);
  EXPECT_EQ(com2->kind, ComSetting::kListen);
  EXPECT_EQ(com2->host, "127.0.0.1");
  EXPECT_EQ(com2->tcpPort, 2323);
  EXPECT_FALSE(com2->raw);
  EXPECT_EQ(com2->value, "listen 127.0.0.1:2323");
  const ComSetting* com3 = Com(config, 3);
  EXPECT_EQ(com3->kind, ComSetting::kConnect);
  EXPECT_EQ(com3->host, "modem.example");
  EXPECT_EQ(com3->tcpPort, 23);
  EXPECT_TRUE(com3->raw);
  const ComSetting* com4 = Com(config, 4);
  EXPECT_EQ(com4->kind, ComSetting::kFd);
  EXPECT_EQ(com4->fd, 5);
  const ComSetting* com5 = Com(config, 5);
  EXPECT_EQ(com5->host, "::1");
  EXPECT_EQ(com5->tcpPort, 2424);
  EXPECT_TRUE(com5->raw);

  EXPECT_EQ(config.runCom, "dosemu -dumb");
  EXPECT_TRUE(config.consoleCp437);
  EXPECT_EQ(config.volumeWaitSeconds, 120);
}

TEST(MachineConfig, ADevicePathMayEndInRaw) {
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(ParseMachineConfig("com1 = /dev/ttyUSB0 raw\n", &config, &error)) << error;
  EXPECT_EQ(Com(config, 1)->device, "/dev/ttyUSB0");
  EXPECT_TRUE(Com(config, 1)->raw);
}

TEST(MachineConfig, RawAndUtf8FollowTheLineInAnyOrder) {
  struct Case {
    const char* value;
    ComSetting::Kind kind;
    const char* where;
    bool raw, utf8, detect, answer = false;
  };
  const Case cases[] = {
      {"listen 127.0.0.1:2323 utf8", ComSetting::kListen, "127.0.0.1", false, true, false},
      {"fd 3 raw utf8", ComSetting::kFd, "", true, true, false},
      {"fd 3 UTF8 raw", ComSetting::kFd, "", true, true, false},
      {"/dev/ttyS0 utf8", ComSetting::kDevice, "/dev/ttyS0", false, true, false},
      {"/dev/serial/by id/modem utf8 raw", ComSetting::kDevice, "/dev/serial/by id/modem", true,
       true, false},
      {"/dev/ttyUSB0", ComSetting::kDevice, "/dev/ttyUSB0", false, false, false},
      {"listen [::1]:23 auto raw", ComSetting::kListen, "::1", true, false, true},
      {"fd 3 answer", ComSetting::kFd, "", false, false, false, true},
      {"fd 15 auto Answer", ComSetting::kFd, "", false, false, true, true},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    std::string error;
    ASSERT_TRUE(ParseMachineConfig(std::string("com1 = ") + c.value + "\n", &config, &error))
        << c.value << ": " << error;
    const ComSetting* com = Com(config, 1);
    EXPECT_EQ(com->kind, c.kind) << c.value;
    EXPECT_EQ(com->kind == ComSetting::kDevice ? com->device : com->host,
              c.kind == ComSetting::kFd ? "" : c.where)
        << c.value;
    EXPECT_EQ(com->raw, c.raw) << c.value;
    EXPECT_EQ(com->utf8, c.utf8) << c.value;
    EXPECT_EQ(com->autoUtf8, c.detect) << c.value;
    EXPECT_EQ(com->answer, c.answer) << c.value;
  }
  MachineConfig config;
  std::string error;
  EXPECT_FALSE(ParseMachineConfig("com1 = fd 3 utf8 utf8\n", &config, &error))
      << "a word given twice";
  EXPECT_FALSE(ParseMachineConfig("com1 = fd 3 utf8 auto\n", &config, &error));
  EXPECT_EQ(error, "Machine.cfg line 1: a line is utf8 or auto, not both");
}

TEST(MachineConfig, ABadLineIsRefusedWithItsNumberAndReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"frobnicate = 1\n", "Machine.cfg line 1: unknown setting \"frobnicate\""},
      {"# ok\ndrive CC = /x\n", "Machine.cfg line 2: bad drive letter \"CC\" (A to Z)"},
      {"drive 1 = /x\n", "Machine.cfg line 1: bad drive letter \"1\" (A to Z)"},
      {"drive C = /a\ndrive c = /b\n", "Machine.cfg line 2: \"drive c\" is set twice"},
      {"com1 = /dev/a\n\ncom1 = /dev/b\n", "Machine.cfg line 3: \"com1\" is set twice"},
      {"com9 = /dev/ttyS8\n", "Machine.cfg line 1: unknown port \"com9\" (com1 to com8)"},
      {"com1 = dial 5551234\n",
       "Machine.cfg line 1: unknown line kind \"dial\" (a device path, listen ADDRESS:PORT, "
       "connect HOST:PORT, fd N, stdio or door32)"},
      {"com1 = listen 127.0.0.1\n",
       "Machine.cfg line 1: bad address \"127.0.0.1\" (expected HOST:PORT)"},
      {"com1 = listen 127.0.0.1:0\n",
       "Machine.cfg line 1: bad port in \"127.0.0.1:0\" (1 to 65535)"},
      {"com1 = connect host:70000\n",
       "Machine.cfg line 1: bad port in \"host:70000\" (1 to 65535)"},
      {"com1 = connect :23\n", "Machine.cfg line 1: bad address \":23\" (no host before the port)"},
      {"com1 = listen\n", "Machine.cfg line 1: listen takes one ADDRESS:PORT"},
      {"com1 = fd x\n", "Machine.cfg line 1: fd takes one descriptor number"},
      {"com1 = fd -3\n", "Machine.cfg line 1: fd takes one descriptor number"},
      {"com1 = fd 3 anwser\n",
       "Machine.cfg line 1: unknown word \"anwser\" after fd 3 (it takes raw, utf8, auto or "
       "answer)"},
      {"com1 = fd 3 anwser utf8\n",
       "Machine.cfg line 1: unknown word \"anwser\" after fd 3 (it takes raw, utf8, auto or "
       "answer)"},
      {"com1 = listen 127.0.0.1:2323 utf-8\n",
       "Machine.cfg line 1: unknown word \"utf-8\" after listen 127.0.0.1:2323 (it takes raw, "
       "utf8 or auto)"},
      {"com1 = connect bbs.example:23 RAW raw\n", "Machine.cfg line 1: \"RAW\" is given twice"},
      {"com1 = door32 telnet\ndrop file = door32.sys\n",
       "Machine.cfg line 1: unknown word \"telnet\" after door32 (it takes raw, utf8 or auto)"},
      {"com1 = fd 1\n",
       "Machine.cfg line 1: fd 1 is the console's (stdin, stdout, stderr); give the line another "
       "descriptor"},
      {"com1 = listen 127.0.0.1:23 answer\n",
       "Machine.cfg line 1: answer is for an inherited call (fd N answer, stdio answer)"},
      {"com1 = fd 3 raw answer\n",
       "Machine.cfg line 1: a line is raw or answer, not both (answer opens the telnet "
       "negotiation)"},
      {"console = ebcdic\n",
       "Machine.cfg line 1: console is utf8 or cp437, and stdout, stderr, none or a file's path, "
       "not \"ebcdic\""},
      {"console = stderr none\n",
       "Machine.cfg line 1: console is utf8 or cp437, and stdout, stderr, none or a file's path, "
       "not \"stderr none\""},
      {"com1 = stdio 3\n",
       "Machine.cfg line 1: unknown word \"3\" after stdio (it takes raw, answer, utf8 or auto)"},
      {"com1 = stdio\ncom2 = stdio raw\n",
       "Machine.cfg line 2: com2 = stdio: only one line can be the caller on stdin and stdout"},
      {"com1 = stdio\nconsole = cp437 stdout\n",
       "Machine.cfg line 2: console = stdout: stdout is the caller's on a stdio line (say stderr, "
       "none or a file)"},
      {"console\n", "Machine.cfg line 1: expected \"name = value\""},
      {"volume wait = 3601\n",
       "Machine.cfg line 1: volume wait is a number of seconds from 0 to 3600, not \"3601\""},
      {"volume wait = 1m\n",
       "Machine.cfg line 1: volume wait is a number of seconds from 0 to 3600, not \"1m\""},
      {"= 3\n", "Machine.cfg line 1: no setting name before \"=\""},
      {"run .com =\n", "Machine.cfg line 1: \"run .com\" has no value"},
      {"run .exe = wine\n", "Machine.cfg line 1: unknown setting \"run .exe\""},
      {"drop file = DORINFO0.DEF\n",
       "Machine.cfg line 1: drop file is DOOR.SYS, DOOR32.SYS or DORINFO1.DEF to DORINFO9.DEF, not "
       "\"DORINFO0.DEF\" (without the setting Corvane.cfg line 10 chooses the file)"},
      {"upload timeout = 0\n",
       "Machine.cfg line 1: upload timeout is a number of seconds from 1 to 3600, not \"0\""},
      {"daily downloads = many\n",
       "Machine.cfg line 1: daily downloads is a number from 0 to 2147483647, not \"many\""},
      {"transfer = kermit\n", "Machine.cfg line 1: transfer is zmodem or bimodem, not \"kermit\""},
      {"transfer = zmodem\nzmodem escape = on\n",
       "Machine.cfg line 2: zmodem escape is yes or no, not \"on\""},
      {"# no mode\nsz = /opt/lrzsz/sz\nrz = /opt/lrzsz/rz\n",
       "Machine.cfg line 2: \"sz\" is for the ZMODEM mode: set \"transfer = zmodem\" too"},
      {"transfer = bimodem\nZmodem Escape = yes\n",
       "Machine.cfg line 2: \"Zmodem Escape\" is for the ZMODEM mode: set \"transfer = zmodem\" "
       "too"},
      {"\ncom1 = door32\n",
       "Machine.cfg line 2: com1 = door32 takes its call from DOOR32.SYS: set \"drop file = "
       "DOOR32.SYS\" too"},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.runCom = "untouched";
    std::string error;
    EXPECT_FALSE(ParseMachineConfig(c.text, &config, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(config.runCom, "untouched") << "a refused file must leave the config alone";
  }
}

// The door information file and the limits a file without them takes.
TEST(MachineConfig, DropFileSettings) {
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(ParseMachineConfig("", &config, &error)) << error;
  EXPECT_EQ(config.dropFile, DropFileKind::kDoorType);
  EXPECT_EQ(config.dailyDownloads, -1);
  ASSERT_TRUE(ParseMachineConfig("# a BBS of today\ndrop file = Door.Sys\n", &config, &error))
      << error;
  EXPECT_EQ(config.dropFile, DropFileKind::kDoorSys);
  EXPECT_EQ(config.dropFileLine, 2);
  ASSERT_TRUE(
      ParseMachineConfig("drop file = DOOR32.SYS\ncom2 = door32 utf8\ndaily downloads = 20\n"
                         "daily bytes = 5000000\n",
                         &config, &error))
      << error;
  EXPECT_EQ(config.dropFile, DropFileKind::kDoor32Sys);
  EXPECT_EQ(config.dailyDownloads, 20);
  EXPECT_EQ(config.dailyBytes, 5000000);
  const ComSetting* com2 = nullptr;
  for (const ComSetting& com : config.coms) {
    if (com.port == 2) com2 = &com;
  }
  ASSERT_NE(com2, nullptr);
  EXPECT_EQ(com2->kind, ComSetting::kDoor32);
  EXPECT_TRUE(com2->utf8);
}

TEST(MachineConfig, AByteOrderMarkIsNoPartOfTheFirstSettingAndTheLogIsOneSetting) {
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(
      ParseMachineConfig("\xEF\xBB\xBF"
                         "drive C = /srv/bbs\nlog = /var/log/corvane.log\n",
                         &config, &error))
      << error;
  EXPECT_EQ(HostDir(config, 'C'), "/srv/bbs");
  EXPECT_EQ(config.log, "/var/log/corvane.log");
  EXPECT_EQ(config.logLine, 2);
  // Only at the very start: elsewhere the mark is text of a setting.
  EXPECT_FALSE(
      ParseMachineConfig("console = utf8\n\xEF\xBB\xBF"
                         "drive C = /\n",
                         &config, &error));
  EXPECT_EQ(error,
            "Machine.cfg line 2: unknown setting \"\xEF\xBB\xBF"
            "drive C\"");
}

// Key B's transfer: Bimodem.com unless Machine.cfg chooses the ZMODEM mode.
TEST(MachineConfig, TransferSettings) {
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(ParseMachineConfig("", &config, &error)) << error;
  EXPECT_EQ(config.transfer, TransferMode::kBimodem);
  EXPECT_EQ(config.szProgram, "sz");
  EXPECT_EQ(config.rzProgram, "rz");
  EXPECT_FALSE(config.zmodemEscape);
  ASSERT_TRUE(ParseMachineConfig("transfer = Bimodem\n", &config, &error)) << error;
  EXPECT_EQ(config.transfer, TransferMode::kBimodem);
  ASSERT_TRUE(
      ParseMachineConfig("\nTransfer = ZMODEM\nsz = /opt/lrzsz/bin/lsz\n"
                         "zmodem escape = yes\n",
                         &config, &error))
      << error;
  EXPECT_EQ(config.transfer, TransferMode::kZmodem);
  EXPECT_EQ(config.transferLine, 2);
  EXPECT_EQ(config.szProgram, "/opt/lrzsz/bin/lsz");
  EXPECT_EQ(config.rzProgram, "rz");
  EXPECT_TRUE(config.zmodemEscape);
}

// The command line's settings come after the file's, override them, and a
// bad one is told by the option as written, the file's reasons unchanged.
TEST(MachineConfig, CommandLineSettingsOverrideTheFileAndTheirErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> sets;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {{"com1 = fd 6 raw", "drive D = /srv/drops"}, ""},
      {{"com1 = fd x"}, "--set 'com1 = fd x': fd takes one descriptor number"},
      {{"  volume wait = 1m  "},
       "--set 'volume wait = 1m': volume wait is a number of seconds from 0 to 3600, not \"1m\""},
      {{"com1 = fd 6", "com1 = fd 7"}, "--set 'com1 = fd 7': \"com1\" is set twice"},
      {{"com1"}, "--set 'com1': expected \"name = value\""},
      {{"# nothing"}, "--set '# nothing': expected \"name = value\""},
      {{"com2 = door32"},
       "--set 'com2 = door32': com2 = door32 takes its call from DOOR32.SYS: set \"drop file = "
       "DOOR32.SYS\" too"},
  };
  for (const Case& c : cases) {
    SetCommandLineSettings({c.sets, ""});
    MachineConfig config;
    std::string error;
    const bool parsed = ParseMachineConfig("com1 = /dev/ttyS3\nvolume wait = 5\n", &config, &error);
    EXPECT_EQ(error, c.error) << c.sets[0];
    EXPECT_EQ(parsed, std::string(c.error).empty()) << c.sets[0];
    if (!parsed) continue;
    EXPECT_EQ(Com(config, 1)->fd, 6);
    EXPECT_TRUE(Com(config, 1)->raw);
    EXPECT_EQ(MachineConfigPlace(Com(config, 1)->line), "--set 'com1 = fd 6 raw'");
    EXPECT_EQ(HostDir(config, 'D'), "/srv/drops");
    EXPECT_EQ(config.volumeWaitSeconds, 5) << "what the command line leaves alone stays the file's";
  }
  SetCommandLineSettings({});
}

// --drop-file: the kind from the file's name, in any case; it wins over
// "drop file =", and a door32 line takes its call from the DOOR32.SYS it names.
TEST(MachineConfig, TheDropFileOptionChoosesTheKindByItsName) {
  struct Case {
    const char* path;
    bool known;
    DropFileKind kind;
  };
  const Case cases[] = {
      {"/tmp/n1/SFDOORS.DAT", true, DropFileKind::kSfDoors},
      {"/srv/bbs/temp/door.sys", true, DropFileKind::kDoorSys},
      {"Door32.Sys", true, DropFileKind::kDoor32Sys},
      {"/x/DORINFO1.DEF", true, DropFileKind::kDorInfo},
      {"/x/dorinfo7.def", true, DropFileKind::kDorInfo},
      {"/x/DORINFO0.DEF", false, DropFileKind::kDoorType},
      {"/x/DORINFO.DEF", false, DropFileKind::kDoorType},
      {"/x/DORINFO12.DEF", false, DropFileKind::kDoorType},
      {"/x/SFMAIN.DAT", false, DropFileKind::kDoorType},
      {"/door.sys/CHAIN.TXT", false, DropFileKind::kDoorType},
  };
  for (const Case& c : cases) {
    DropFileKind kind = DropFileKind::kDoorType;
    char node = '1';
    EXPECT_EQ(DropFileKindOfName(c.path, &kind, &node), c.known) << c.path;
    EXPECT_EQ(kind, c.kind) << c.path;
  }
  SetCommandLineSettings({{}, "/srv/drops/DOOR32.SYS"});
  MachineConfig config;
  std::string error;
  EXPECT_TRUE(ParseMachineConfig("drop file = DOOR.SYS\ncom1 = door32\n", &config, &error))
      << error;
  EXPECT_EQ(config.dropFile, DropFileKind::kDoor32Sys);
  EXPECT_EQ(config.dropFilePath, "/srv/drops/DOOR32.SYS");
  SetCommandLineSettings({});
}

// The caller on stdio and where the console goes: stderr unless set.
TEST(MachineConfig, AStdioLineAndThePlacesOfTheConsole) {
  struct Case {
    const char* text;
    MachineConfig::ConsoleTo to;
    bool cp437;
    const char* file;
  };
  const Case cases[] = {
      {"", MachineConfig::ConsoleTo::kStdout, false, ""},
      {"com1 = stdio\n", MachineConfig::ConsoleTo::kStderr, false, ""},
      {"com1 = stdio raw utf8\nconsole = cp437\n", MachineConfig::ConsoleTo::kStderr, true, ""},
      {"com1 = stdio answer\nconsole = none\n", MachineConfig::ConsoleTo::kNowhere, false, ""},
      {"com2 = stdio\nconsole = /var/log/node2.console CP437\n", MachineConfig::ConsoleTo::kFile,
       true, "/var/log/node2.console"},
      {"console = stderr\n", MachineConfig::ConsoleTo::kStderr, false, ""},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    std::string error;
    ASSERT_TRUE(ParseMachineConfig(c.text, &config, &error)) << c.text << error;
    EXPECT_EQ(config.consoleTo, c.to) << c.text;
    EXPECT_EQ(config.consoleCp437, c.cp437) << c.text;
    EXPECT_EQ(config.consoleFile, c.file) << c.text;
  }
  MachineConfig config;
  std::string error;
  ASSERT_TRUE(ParseMachineConfig("com1 = stdio raw auto\n", &config, &error)) << error;
  EXPECT_EQ(Com(config, 1)->kind, ComSetting::kStdio);
  EXPECT_TRUE(Com(config, 1)->raw);
  EXPECT_TRUE(Com(config, 1)->autoUtf8);
}
