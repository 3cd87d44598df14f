#pragma once
// Machine.cfg: the description of the machine the door runs on.
#include <string>
#include <vector>

struct DriveSetting {
  char letter = 'C';
  std::string hostDir;
  int line = 0;  // its line in Machine.cfg, 0 for the built-in default
};

struct ComSetting {
  // kDoor32: the call DOOR32.SYS hands over ("door32"), known once the door
  // has read that file (SetDoor32Call).
  // kStdio: the call on the door's stdin and stdout ("stdio"), a pty or a
  // socket the host made; fd is its copy once the machine has started.
  enum Kind { kDevice, kListen, kConnect, kFd, kDoor32, kStdio };
  int port = 0;  // 1..8
  Kind kind = kDevice;
  std::string device;  // kDevice: a serial device or pty path
  std::string host;    // kListen, kConnect: address or host name
  int tcpPort = 0;     // kListen, kConnect
  int fd = -1;         // kFd; kStdio once started
  bool raw = false;    // a socket without telnet ("... raw"; on door32, whatever DOOR32.SYS says)
  bool utf8 = false;   // the caller's terminal speaks UTF-8 ("... utf8")
  bool autoUtf8 = false;  // the terminal is asked whether it does ("... auto")
  bool answer = false;    // an inherited call whose telnet the door opens ("fd N answer")
  std::string value;      // the value as written, for messages
  int line = 0;           // its line in Machine.cfg, 0 for a built-in default
};

constexpr int kUploadTimeoutDefaultSeconds = 30;
constexpr int kUploadTimeoutMostSeconds = 3600;
constexpr int kVolumeWaitDefaultSeconds = 60;
constexpr int kVolumeWaitMostSeconds = 3600;
// Which door information file the BBS writes ("drop file = ..."): by
// default the one Corvane.cfg line 10 chooses, else DOOR.SYS, DOOR32.SYS
// or DORINFOn.DEF (n the node, 1 to 9); --drop-file PATH chooses by the
// file's name, SFDOORS.DAT too.
enum class DropFileKind { kDoorType, kDoorSys, kDoor32Sys, kDorInfo, kSfDoors };
// How key B moves files ("transfer = ..."): by the outside Bimodem.com, or
// by lrzsz's sz and rz, which the door runs itself.
enum class TransferMode { kBimodem, kZmodem };

// The kind a door information file's name says (SFDOORS.DAT, DOOR.SYS,
// DOOR32.SYS, DORINFO1.DEF to DORINFO9.DEF; any case; the folder is not
// looked at), and for DORINFOn.DEF the n. False for any other name.
bool DropFileKindOfName(const std::string& path, DropFileKind* kind, char* dorInfoNode);

struct MachineConfig {
  std::vector<DriveSetting> drives;  // default C = /
  std::vector<ComSetting> coms;      // default com1 = /dev/ttyS0, com2 = /dev/ttyS1
  std::string runCom;                // "run .com" setting, empty when absent
  bool consoleCp437 = false;         // console = cp437
  // Where the console goes ("console = stderr", "none" or a file's path):
  // stdout by default, stderr when the caller is on stdio.
  enum class ConsoleTo { kStdout, kStderr, kNowhere, kFile };
  ConsoleTo consoleTo = ConsoleTo::kStdout;
  std::string consoleFile;  // kFile: the path (a relative one from the start directory)
  int consoleLine = 0;      // the line that says where it goes, 0 when none does
  // volume wait = SECONDS: how long a file operation waits for a network
  // volume that stopped answering before the door ends (0: not at all).
  int volumeWaitSeconds = kVolumeWaitDefaultSeconds;
  DropFileKind dropFile = DropFileKind::kDoorType;
  int dropFileLine = 0;    // its line, 0 when not set
  char dorInfoNode = '1';  // kDorInfo: the n of DORINFOn.DEF
  // --drop-file PATH: the file as a host path (absolute), read from and
  // written back to where it is; empty when the option is not given.
  std::string dropFilePath;
  // For a door information file that carries no daily limits (DOOR32.SYS):
  // "daily downloads = N" and "daily bytes = N"; -1 when not set (no limit).
  long dailyDownloads = -1;
  long dailyBytes = -1;
  // "hangup file = PATH": a file the door creates when it hangs up (drops
  // DTR), for a host that keeps the call until told; a relative path is
  // taken from the start directory. Empty when not set.
  std::string hangupFile;
  // "transfer = zmodem": key B lets the caller choose downloads and runs sz
  // and rz itself; "sz = PATH" and "rz = PATH" name the programs (a name
  // without a slash is looked up on PATH); "zmodem escape = yes" runs sz
  // with every control character escaped (sz -e), for a host that rewrites
  // bytes of the line.
  TransferMode transfer = TransferMode::kBimodem;
  int transferLine = 0;  // its line, 0 when not set
  std::string szProgram = "sz";
  std::string rzProgram = "rz";
  bool zmodemEscape = false;
  // "ledger = PATH": the door's own count of each caller's transfers
  // (LedgerFile.h), for hosts that keep none; a relative path is taken from
  // the start directory. Empty when not set.
  std::string ledger;
  int ledgerLine = 0;  // its line in Machine.cfg
  // "upload program = PROGRAM [WORDS]": run after each credited upload (see
  // UploadProgram.h), its words split at blanks, no shell; empty when not
  // set. "upload timeout = SECONDS": how long it may take.
  std::vector<std::string> uploadProgram;
  int uploadProgramLine = 0;
  int uploadTimeoutSeconds = kUploadTimeoutDefaultSeconds;
  std::string log;  // "log" setting: a path, "stderr", or empty for no log
  int logLine = 0;  // its line in Machine.cfg
};

// The machine's settings where Machine.cfg says nothing.
MachineConfig MachineConfigDefaults();

// What the command line adds to Machine.cfg: each --set 'NAME = VALUE' in
// the order given, applied after the file's lines (a --set overrides the
// file's setting of that name), and the file --drop-file names.
struct CommandLineSettings {
  std::vector<std::string> sets;
  std::string dropFilePath;  // absolute, empty when not given
};
// Given once, before the machine first reads Machine.cfg.
void SetCommandLineSettings(const CommandLineSettings& settings);

// Parses the text of a Machine.cfg, then the command line's settings over
// it. On a bad line returns false with the line number and reason in
// *error ("Machine.cfg line 3: ..."); a bad --set names the option
// ("--set 'com1 = fd x': ...").
bool ParseMachineConfig(const std::string& text, MachineConfig* config, std::string* error);

// Where a setting came from, for messages: "Machine.cfg line 3", "--set
// 'com1 = stdio'" (a setting of the command line has a negative line: -1
// the first --set), or just "Machine.cfg" for a built-in default.
std::string MachineConfigPlace(int line);

// The longest Machine.cfg the machine reads; a longer one, or one that is
// not a regular file, is a machine that cannot start.
constexpr long kMachineConfigMaxBytes = 64L * 1024;

// The machine's configuration as read at PlatformStart.
const MachineConfig& Machine();

// Makes config the one Machine() gives.
void SetMachine(const MachineConfig& config);

// The call of a "comN = door32" line: the descriptor DOOR32.SYS names and
// whether it speaks telnet. Given by the door once it has read that file,
// before it first opens the port; Door32Call is false until then.
void SetDoor32Call(int fd, bool telnet);
bool Door32Call(int* fd, bool* telnet);
