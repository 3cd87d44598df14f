#pragma once
// Machine.cfg: the description of the machine the door runs on.
#include <string>
#include <vector>

struct DriveSetting {
  char letter = 'C';
  std::string hostDir;
  int line = 0;            // its line in Machine.cfg, 0 for the built-in default
};

struct ComSetting {
  enum Kind { kDevice, kListen, kConnect, kFd };
  int port = 0;            // 1..8
  Kind kind = kDevice;
  std::string device;      // kDevice: a serial device or pty path
  std::string host;        // kListen, kConnect: address or host name
  int tcpPort = 0;         // kListen, kConnect
  int fd = -1;             // kFd
  bool raw = false;        // a socket without telnet ("... raw")
  bool utf8 = false;       // the caller's terminal speaks UTF-8 ("... utf8")
  bool autoUtf8 = false;   // the terminal is asked whether it does ("... auto")
  std::string value;       // the value as written, for messages
  int line = 0;            // its line in Machine.cfg, 0 for a built-in default
};

struct MachineConfig {
  std::vector<DriveSetting> drives;   // default C = /
  std::vector<ComSetting> coms;       // default com1 = /dev/ttyS0, com2 = /dev/ttyS1
  std::string runCom;                 // "run .com" setting, empty when absent
  bool consoleCp437 = false;          // console = cp437
  std::string log;                    // "log" setting: a path, "stderr", or empty for no log
  int logLine = 0;                    // its line in Machine.cfg
};

// Parses the text of a Machine.cfg. On a bad line returns false with the
// line number and reason in *error ("Machine.cfg line 3: ...").
bool ParseMachineConfig(const std::string& text, MachineConfig* config, std::string* error);

// Where a setting came from, for messages: "Machine.cfg line 3", or just
// "Machine.cfg" for a built-in default.
std::string MachineConfigPlace(int line);

// The longest Machine.cfg the machine reads; a longer one, or one that is
// not a regular file, is a machine that cannot start.
constexpr long kMachineConfigMaxBytes = 64 * 1024;

// The machine's configuration as read at PlatformStart.
const MachineConfig& Machine();

// Inside the platform: reads Machine.cfg (found case-insensitively) from
// startDir when it is there, else gives the defaults; a drive's host
// directory written as a relative path is taken from startDir.
bool LoadMachineConfig(const std::string& startDir, MachineConfig* config, std::string* error);
// Makes config the one Machine() gives.
void SetMachine(const MachineConfig& config);
