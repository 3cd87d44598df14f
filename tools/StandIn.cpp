// A stand-in for the outside transfer program, for tests and the demo. It is
// started as the door starts the real one (the command tail as its one
// argument, the caller's line on stdin and stdout) and does what the script
// Standin.txt in its current directory says:
//
//   file HOSTPATH SIZE                  create a file of SIZE bytes (if missing)
//   record DIR STATUS DOSPATH [DESC]    append a log record; DIR R or S,
//                                       STATUS ok, D or A; DESC the rest of the line
//   send TEXT                           write TEXT and CR LF to the line
//   expect N                            read N bytes from the line
//   exit CODE                           end with that exit code
//
// The tail it was given is left in Standin.tail. With --record LOG DIR
// STATUS DOSPATH [DESC] it only appends one record to LOG (for wrapper
// scripts around real transfer tools); --help tells both.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kRecordSize = 236;

std::string LogNameFromTail(const std::string& tail) {
  // "/" 0x10 " NAME/T ..." names the log.
  std::size_t start = tail.find(' ');
  std::size_t end = tail.find("/T");
  if (start == std::string::npos || end == std::string::npos || end <= start) return "Corbim.log";
  return tail.substr(start + 1, end - start - 1);
}

bool AppendRecord(const std::string& log, char direction, const std::string& status,
                  const std::string& dosPath, const std::string& description) {
  char record[kRecordSize];
  std::memset(record, ' ', sizeof record);
  record[8] = direction;
  std::memset(record + 9, 0, 79);
  std::memcpy(record + 9, dosPath.data(), dosPath.size() < 79 ? dosPath.size() : 79);
  record[88] = status == "ok" ? ' ' : status[0];
  std::memcpy(record + 89, description.data(), description.size() < 80 ? description.size() : 80);
  int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
  return close(fd) == 0 && ok;
}

bool CreateFile(const std::string& path, long size) {
  if (access(path.c_str(), F_OK) == 0) return true;
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < size; ++i) out.put(static_cast<char>('A' + i % 26));
  return static_cast<bool>(out);
}

bool ReadBytes(long n) {
  char buf[512];
  while (n > 0) {
    ssize_t got = read(0, buf, n < 512 ? n : 512);
    if (got <= 0) return false;
    n -= got;
  }
  return true;
}

int RunScript(const std::string& log) {
  std::ifstream script("Standin.txt");
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb.empty() || verb[0] == '#') continue;
    bool ok = true;
    if (verb == "file") {
      std::string path;
      long size = 0;
      words >> path >> size;
      ok = CreateFile(path, size);
    } else if (verb == "record") {
      std::string direction, status, dosPath, description;
      words >> direction >> status >> dosPath;
      std::getline(words >> std::ws, description);
      ok = !direction.empty() && !status.empty() &&
           AppendRecord(log, direction[0], status, dosPath, description);
    } else if (verb == "send") {
      std::string text;
      std::getline(words >> std::ws, text);
      text += "\r\n";
      ok = write(1, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    } else if (verb == "expect") {
      long n = 0;
      words >> n;
      ok = ReadBytes(n);
    } else if (verb == "exit") {
      int code = 0;
      words >> code;
      return code;
    } else {
      std::fprintf(stderr, "standin: unknown instruction: %s\n", line.c_str());
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "standin: failed: %s\n", line.c_str());
      return 1;
    }
  }
  return 0;
}

// --record LOG DIR STATUS DOSPATH [DESC]: one record, or a one-line reason
// on stderr and exit code 2 (a bad call) or 1 (the write failed). Nothing is
// written unless every argument is right.
int RecordCommand(int argc, char** argv) {
  const char* usage = "usage: corvane-standin --record LOG R|S ok|D|A DOSPATH [DESCRIPTION]";
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "corvane-standin: %s arguments; %s\n", argc < 6 ? "missing" : "too many",
                 usage);
    return 2;
  }
  const std::string direction = argv[3], status = argv[4], dosPath = argv[5];
  if (direction != "R" && direction != "S") {
    std::fprintf(stderr, "corvane-standin: direction \"%s\" is not R (received) or S (sent)\n",
                 argv[3]);
    return 2;
  }
  if (status != "ok" && status != "D" && status != "A") {
    std::fprintf(stderr, "corvane-standin: status \"%s\" is not ok, D (finished) or A (aborted)\n",
                 argv[4]);
    return 2;
  }
  if (dosPath.empty() || dosPath.size() > 79) {
    std::fprintf(stderr, "corvane-standin: the DOS path must be 1 to 79 characters, not %zu\n",
                 dosPath.size());
    return 2;
  }
  const std::string description = argc == 7 ? argv[6] : "";
  if (!AppendRecord(argv[2], direction[0], status, dosPath, description)) {
    std::fprintf(stderr, "corvane-standin: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}

const char kHelp[] =
    "Usage: corvane-standin --record LOG R|S ok|D|A DOSPATH [DESCRIPTION]\n"
    "       corvane-standin TAIL     (as the door runs its transfer program)\n"
    "       corvane-standin --help   show this text (-h)\n"
    "\n"
    "--record appends one 236-byte transfer-log record to LOG: R a file received\n"
    "(an upload) or S sent (a download); ok completed, D finished an earlier\n"
    "aborted transfer, A aborted; DOSPATH the file as the door names it (1 to 79\n"
    "characters); DESCRIPTION blank for none (the door then asks the caller).\n"
    "It writes nothing unless every argument is right; exit code 2 for a bad\n"
    "call, 1 when LOG cannot be written. Wrapper scripts around rz and sz use it.\n"
    "\n"
    "Run as Bimodem.com, it stands in for the transfer program in tests and the\n"
    "demo: it does what the script Standin.txt in its directory says and leaves\n"
    "the tail it was given in Standin.tail.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 74;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--record") == 0) return RecordCommand(argc, argv);
  std::string tail = argc >= 2 ? argv[1] : "";
  std::ofstream("Standin.tail", std::ios::binary) << tail;
  return RunScript(LogNameFromTail(tail));
}
