#pragma once
// The real corvane binary run for one caller: a small BBS tree in a temp
// directory, the caller's side of the line in the test's hands, on a pty or
// on a loopback telnet connection, and the sysop's console on /dev/null or
// on a pty of its own.
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

// Whether a program is on PATH (tests that need one skip without it).
bool HaveTool(const char* name);

// A loopback port that was free a moment ago.
int FreeLoopbackPort();

class HostDoor;

// The caller's way to one transfer on a door just started: past the
// welcome, B, the credits, and Q back to the BBS. The door's exit code, or
// -1 when a step's text did not come.
int TransferAndReturn(HostDoor& door);

class HostDoor {
 public:
  // A pty, a loopback telnet call, a loopback call without telnet, a
  // loopback telnet call the BBS answered and left open as descriptor 3,
  // or a socket pair whose door end is left open as descriptor 3 for the
  // "door32" line (Machine.cfg chooses DOOR32.SYS; the test writes it).
  // kConnect: the test listens on a loopback port and the door calls it
  // ("connect 127.0.0.1:PORT"), as for a host that opens a port for each
  // call. kStdioPty, kStdioSocket: the caller's pty or socket is the door's
  // stdin and stdout ("stdio"), the console on stderr (the console file).
  enum class Line {
    kPty,
    kTelnet,
    kRawSocket,
    kInheritedTelnet,
    kSocketPair,
    kConnect,
    kStdioPty,
    kStdioSocket
  };

  // Writes the BBS tree (Corvane.cfg, SFDOORS.DAT for a caller on com1 at
  // 9600, Corfiles.cfg with two areas, the logs, an upload directory) and a
  // Machine.cfg that plugs com1 into a new pty, or into a listening
  // loopback port that the test calls once the door has started.
  // lineWords follow the line's setting in Machine.cfg (" utf8").
  explicit HostDoor(Line line = Line::kPty, const std::string& lineWords = "");
  // The same tree written into root, a directory the test owns and keeps
  // (a node's directory on a shared volume); the door runs in the network
  // namespace at netns (such as /run/netns/NAME) when one is given.
  HostDoor(Line line, const std::string& lineWords, const std::string& root,
           const std::string& netns);
  ~HostDoor();

  const std::string& root() const { return root_; }
  void WriteFile(const std::string& path, const std::string& bytes, bool executable = false);
  std::string ReadFile(const std::string& path) const;
  // The stand-in as the Bimodem.com of a directory (the door's start
  // directory, where it looks for it), doing what script says.
  void UseStandIn(const std::string& script, const std::string& dir = "DOOR");

  // The door's stdin, stdout and stderr become a terminal of their own (a
  // pty the test holds) instead of /dev/null and a file. Call before Start.
  void ConsoleOnPty();
  // The sysop types on the console's terminal (after ConsoleOnPty).
  void ConsoleSend(std::string_view bytes);
  // The console terminal's modes as they stand now.
  termios ConsoleModes() const;
  const std::string& consoleSeen() const { return consoleSeen_; }

  // The door is started through this command (e.g. faketime and its
  // options), which runs build/corvane. Call before Start.
  void RunUnder(std::vector<std::string> launcher) { launcher_ = std::move(launcher); }
  // The caller's socket gets this receive buffer before it dials in: a
  // small one makes a caller who stops reading hold up the door at once.
  void CallerReceiveBuffer(int bytes) { callerReceiveBuffer_ = bytes; }

  // Runs build/corvane in DOOR/ (or in the directory set with StartIn, below
  // the root); on a telnet line it then dials in unless told not to. False
  // when the call could not be made. A door started again after the last
  // one ended meets a caller's stream that starts afresh.
  bool Start(bool dial = true);
  int telnetPort() const { return telnetPort_; }
  void StartIn(const std::string& dir) { startDir_ = dir; }
  // The door's command line after the program's name, as a BBS gives it.
  void Arguments(std::vector<std::string> words) { arguments_ = std::move(words); }
  // The inherited call (kInheritedTelnet, kSocketPair) goes to this
  // descriptor instead of 3. Call before Start.
  void InheritedAs(int fd) { inheritedAs_ = fd; }
  int callerFd() const { return caller_; }
  pid_t pid() const { return pid_; }
  void Send(std::string_view bytes);
  // Sends only what the line takes at once (false when it took nothing):
  // for a caller who types on without reading.
  bool SendIfRoom(std::string_view bytes);
  // The door empties its receive ring once a prompt is drawn: a key typed
  // a moment after the prompt text arrived is the one it reads.
  void SendAfterPrompt(std::string_view bytes);
  // The caller's end of the line closes: the caller hangs up.
  void HangUp();
  // How long a wait for what must come waits by default: long enough for a
  // machine loaded by a parallel test run, as a wait ends when its text comes.
  static constexpr int kPatienceMs = 20000;
  // Reads the caller's stream until it holds text after the point the last
  // wait stopped at (true), or the time is up.
  bool WaitFor(std::string_view text, int timeoutMs = kPatienceMs);
  // Reads the caller's stream until the door's side ends the call (true),
  // or the time is up.
  bool WaitForHangUp(int timeoutMs = kPatienceMs);
  // Waits until the console shows text (true), or the time is up.
  bool WaitForConsole(std::string_view text, int timeoutMs = kPatienceMs);
  const std::string& seen() const { return seen_; }
  // What a caller's tool took of the door's stream while it had the line
  // (RunCallerTool's heard): it joins the stream where the tool left off,
  // so a wait afterwards finds the door's words the tool read first.
  void Heard(std::string_view bytes) { seen_.append(bytes); }
  // Waits for the door to end; returns its exit code, or -1 after the time.
  // Unless told not to, it reads the caller's line meanwhile.
  int Wait(int timeoutMs = kPatienceMs, bool readCaller = true);
  // The door's exit code if it has ended by now, else -1.
  int Ended();
  // What the door wrote to its console (the console.out file or the pty).
  std::string Console() const;

 private:
  // One pass: reads what is waiting on the caller's line and the console
  // pty, waiting at most ms. Returns false once the caller's line is closed.
  bool Pump(int ms);

  Line line_;
  std::vector<std::string> launcher_;
  int callerReceiveBuffer_ = 0;
  std::string root_;
  bool ownsRoot_ = true;
  std::string netns_;
  int caller_ = -1;
  int telnetPort_ = 0;
  int inherited_ = -1;  // the door's end of an inherited call, until it starts
  int listener_ = -1;   // kConnect: where the door calls
  int consoleMaster_ = -1;
  int consoleSlave_ = -1;
  bool callerOpen_ = true;
  pid_t pid_ = -1;
  std::string startDir_ = "DOOR";
  std::vector<std::string> arguments_;
  int inheritedAs_ = 3;
  std::string seen_;
  std::string consoleSeen_;
  std::size_t cursor_ = 0;
};
