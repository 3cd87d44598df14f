// The program: with no argument, the door, as a BBS starts it; --help and
// --version answer a sysop at a shell.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/Check.h"
#include "door/Door.h"
#include "door/PathQuery.h"
#include "platform/Process.h"

#ifndef CORVANE_DOC_DIR
#define CORVANE_DOC_DIR "/usr/local/share/doc/corvane"
#endif

namespace {

constexpr int kBadArguments = 64;
constexpr int kOutputFailed = 74;  // sysexits.h's input/output error

const char kUsage[] =
    "Usage: corvane              run the door (the BBS starts it, in the door's directory)\n"
    "       corvane --help       show this text (-h)\n"
    "       corvane --version    show the version (-V)\n"
    "       corvane --check      check the door's directory, opening no line and\n"
    "                            writing nothing (-c); exit 1 when anything is wrong\n"
    "       corvane --path DOSPATH\n"
    "                            show the Linux path the door finds for DOSPATH, run\n"
    "                            in the door's directory (for transfer wrappers)\n"
    "       corvane --nodes ROOT COUNT\n"
    "                            run the door in the first free node directory of\n"
    "                            ROOT/NODE1 .. ROOT/NODECOUNT (for launchers that\n"
    "                            take many calls); exit 75 when all are busy\n"
    "\n"
    "Corvane is a file-transfer door for a BBS. The BBS starts it with no arguments\n"
    "for one caller, in the door's directory: the one holding Corvane.cfg, the door\n"
    "information file the BBS wrote (SFDOORS.DAT), Corfiles.cfg and, optionally,\n"
    "Machine.cfg (DOS drives and what each COM port is plugged into).\n"
    "\n"
    "Exit codes: 0 a planned ending; 1 --check found something wrong; 2, 3, 5, ...\n"
    "the DOS error of a failed file operation (\"Runtime error N at ...\"); 64 a\n"
    "bad argument; 74 an answer that could not be written; 75 the node is in use\n"
    "by another door (nothing written); 78 a machine that cannot start (its\n"
    "reason, naming the Machine.cfg line, on stderr); 129, 130, 143 SIGHUP,\n"
    "SIGINT or SIGTERM ended the door as a dropped carrier.\n"
    "\n"
    "The sysop's guide: " CORVANE_DOC_DIR "/docs/SYSOP.md; the manual: man corvane.\n";

bool Is(const char* arg, const char* longName, const char* shortName) {
  return std::strcmp(arg, longName) == 0 || std::strcmp(arg, shortName) == 0;
}

bool IsOption(const char* arg) {
  return Is(arg, "--help", "-h") || Is(arg, "--version", "-V") || Is(arg, "--check", "-c");
}

// An answer that did not reach stdout (a full disk, a closed pipe) is a
// failure the shell must see, not an exit code of 0.
int Answer(const char* text) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "corvane: cannot write to stdout: %s\n", std::strerror(errno));
    return kOutputFailed;
  }
  return 0;
}

constexpr int kMostNodes = 999;

// --nodes COUNT: a whole number of nodes, 1 to kMostNodes.
bool NodeCount(const char* text, int* count) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (text[0] < '0' || text[0] > '9' || *end != '\0' || n < 1 || n > kMostNodes) return false;
  *count = static_cast<int>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) DoorMain();
  if (argc == 4 && std::strcmp(argv[1], "--nodes") == 0) {
    int count = 0;
    if (!NodeCount(argv[3], &count)) {
      std::fprintf(stderr, "corvane: --nodes takes a node count of 1 to %d, not \"%s\"\n",
                   kMostNodes, argv[3]);
      return kBadArguments;
    }
    PlatformEnterFirstFreeNode(argv[2], count);
    DoorMain();
  }
  if (argc == 2 && Is(argv[1], "--check", "-c")) return CheckSetup();
  if (argc == 2 && Is(argv[1], "--help", "-h")) return Answer(kUsage);
  if (argc == 2 && Is(argv[1], "--version", "-V")) return Answer("corvane 1.0\n");
  if (argc == 3 && std::strcmp(argv[1], "--path") == 0) return ShowHostPath(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--path") == 0) {
    std::fprintf(stderr, "corvane: --path needs a DOS path (see corvane --help)\n");
    return kBadArguments;
  }
  if (std::strcmp(argv[1], "--nodes") == 0) {
    std::fprintf(stderr,
                 "corvane: --nodes takes a BBS root and a node count (see corvane --help)\n");
    return kBadArguments;
  }
  int bad = 1;
  while (bad < argc && IsOption(argv[bad])) ++bad;
  if (bad < argc) {
    std::fprintf(stderr, "corvane: unknown argument \"%s\" (see corvane --help)\n", argv[bad]);
  } else {
    std::fprintf(stderr, "corvane: one option at a time (see corvane --help)\n");
  }
  return kBadArguments;
}
