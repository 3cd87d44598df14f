/*
 * Runs the door binary as a child process on one end of a pty while the test plays the caller on
 * the other. The constructor builds a scratch tree whose Machine.cfg names the pty device; Start
 * forks and execs the binary there. WaitFor gathers the door's output into one growing transcript
 * and moves a cursor past each match, so successive waits match in order. Wait polls for the exit
 * and uses WaitFor to keep the line drained.
 */
#include "host/HostDoor.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HostDoor::HostDoor() {
  // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/corvane-host-XXXXXX";
  root_ = mkdtemp(pattern);
  int slave = -1;
  struct termios raw;
  cfmakeraw(&raw);
  openpty(&master_, &slave, nullptr, &raw, nullptr);
  std::string slaveName = ttyname(slave);
  // The door opens the device itself; the test keeps its end open so the
  // line stays up until it hangs up.
  close(slave);

  WriteFile("DOOR/Machine.cfg", "drive C = " + root_ + "\ncom1 = " + slaveName + "\n");
  WriteFile("DOOR/Corvane.cfg", Lines({"Host BBS", "x", "C:\\BBS", "C:\\DOOR", "C:\\UPLOADS", "Y", "3", "N",
                                       "N", "DOOR"}));
  WriteFile("DOOR/SFDOORS.DAT",
            Lines({"7", "JOHN CALLER", "x", "John", "9600", "1", "60", "x", "x", "TRUE", "20", "5", "1", "x",
                   "x", "x", "TRUE", "TRUE", "TRUE", "9600", "TRUE", "x", "x", "x", "10", "0", "0", "0", "0",
                   "0"}));
  WriteFile("DOOR/Corfiles.cfg", "C:\\FILES\\A          Games                          10\r\n"
                                 "C:\\FILES\\A          Last line                      0\r\n");
  WriteFile("FILES/A/Sffiles.bbs", "GAMES.ZIP     12,345  01-02-94  A game\r\n");
  WriteFile("BBS/Callers.log", "");
  WriteFile("BBS/Heysysop.log", "");
  WriteFile("UPLOADS/Sffiles.bbs", "");
}

HostDoor::~HostDoor() {
  // pid_ is -1 before Start and after Wait has reaped the door; kill(-1) would signal every
  // process this user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  fs::remove_all(root_);
}

void HostDoor::WriteFile(const std::string& path, const std::string& bytes, bool executable) {
  fs::path full = fs::path(root_) / path;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << bytes;
  if (executable) chmod(full.c_str(), 0755);
}

std::string HostDoor::ReadFile(const std::string& path) const {
  std::ifstream in(fs::path(root_) / path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void HostDoor::Start() {
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir((root_ + "/DOOR").c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    int log = open((root_ + "/console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    // A copy of the master left open in the child would keep the line up after the test closed its
    // own.
    close(master_);
    execl(CORVANE_BINARY, CORVANE_BINARY, nullptr);
    _exit(121);
  }
}

void HostDoor::Send(std::string_view bytes) {
  ssize_t unused = write(master_, bytes.data(), bytes.size());
  (void)unused;
}

void HostDoor::SendAfterPrompt(std::string_view bytes) {
  // This text is not expected to arrive, so the call spends the full 300 ms collecting output and
  // leaves the cursor alone.
  WaitFor("\x01\x02never", 300);
  Send(bytes);
}

bool HostDoor::WaitFor(std::string_view text, int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  std::size_t at;
  while ((at = seen_.find(text, cursor_)) == std::string::npos) {
    long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) == 1 && (p.revents & POLLIN)) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<std::size_t>(n));
    } else if (p.revents & (POLLHUP | POLLERR)) {
      // After a hang-up poll returns at once; the sleep keeps the loop from spinning until the
      // deadline.
      usleep(10000);
    }
  }
  cursor_ = at + text.size();
  return true;
}

int HostDoor::Wait(int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  while (NowMs() < deadline) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Forgetting the reaped pid keeps the destructor from killing a process that has since been
      // given the same number.
      pid_ = -1;
      // Death by a signal is reported as in a shell: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Keep reading so the door never blocks on a full line.
    WaitFor("\x01\x02never", 20);
  }
  return -1;
}
