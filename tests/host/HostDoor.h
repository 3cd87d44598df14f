#pragma once
// The real corvane binary run for one caller on a pty: a small BBS tree in a
// temp directory, the caller's side of the line in the test's hands.
#include <sys/types.h>

#include <string>
#include <string_view>

class HostDoor {
 public:
  // Writes the BBS tree (Corvane.cfg, SFDOORS.DAT for a caller on com1 at
  // 9600, Corfiles.cfg with one area, the logs, an upload directory) and a
  // Machine.cfg that plugs com1 into a new pty.
  HostDoor();
  ~HostDoor();

  const std::string& root() const { return root_; }
  void WriteFile(const std::string& path, const std::string& bytes, bool executable = false);
  std::string ReadFile(const std::string& path) const;

  void Start();                       // runs build/corvane in DOOR/
  int callerFd() const { return master_; }
  void Send(std::string_view bytes);
  // The door empties its receive ring once a prompt is drawn: a key typed
  // a moment after the prompt text arrived is the one it reads.
  void SendAfterPrompt(std::string_view bytes);
  // Reads the caller's stream until it holds text after the point the last
  // wait stopped at (true), or the time is up.
  bool WaitFor(std::string_view text, int timeoutMs = 5000);
  const std::string& seen() const { return seen_; }
  // Waits for the door to end; returns its exit code, or -1 after the time.
  int Wait(int timeoutMs = 10000);

 private:
  std::string root_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
  std::size_t cursor_ = 0;
};
