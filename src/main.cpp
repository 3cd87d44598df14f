// The program: with no argument, the door, as a BBS starts it; --help and
// --version answer a sysop at a shell.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "door/Check.h"
#include "door/Door.h"
#include "door/PathQuery.h"
#include "platform/MachineConfig.h"
#include "platform/Process.h"

#ifndef CORVANE_DOC_DIR
#define CORVANE_DOC_DIR "/usr/local/share/doc/corvane"
#endif

namespace {

constexpr int kBadArguments = 64;
constexpr int kOutputFailed = 74;  // sysexits.h's input/output error

const char kUsage[] =
    "Usage: corvane [OPTION...]  run the door (the BBS starts it, in the door's directory)\n"
    "       corvane --help       show this text (-h)\n"
    "       corvane --version    show the version (-V)\n"
    "       corvane [OPTION...] --check\n"
    "                            check the door's directory, opening no line and\n"
    "                            writing nothing (-c); exit 1 when anything is wrong\n"
    "       corvane [OPTION...] --path DOSPATH\n"
    "                            show the Linux path the door finds for DOSPATH, run\n"
    "                            in the door's directory (for transfer wrappers)\n"
    "       corvane [OPTION...] --nodes ROOT COUNT\n"
    "                            run the door in the first free node directory of\n"
    "                            ROOT/NODE1 .. ROOT/NODECOUNT (for launchers that\n"
    "                            take many calls); exit 75 when all are busy\n"
    "\n"
    "Options (for a BBS that passes what it knows on the command line):\n"
    "  -C DIR              make DIR the door's directory before anything is read\n"
    "  --drop-file PATH    read the door information file at PATH and write it back\n"
    "                      there; its kind from its name: SFDOORS.DAT, DOOR.SYS,\n"
    "                      DOOR32.SYS, DORINFO1.DEF .. DORINFO9.DEF, any case\n"
    "  --set 'NAME = VALUE'\n"
    "                      a Machine.cfg setting, over the file's (repeatable)\n"
    "A relative PATH is taken from the directory corvane was started in.\n"
    "\n"
    "Corvane is a file-transfer door for a BBS. The BBS starts it for one caller,\n"
    "in the door's directory: the one holding Corvane.cfg, the door information\n"
    "file the BBS wrote (SFDOORS.DAT, unless --drop-file or Machine.cfg names\n"
    "another), Corfiles.cfg and, optionally, Machine.cfg (DOS drives and what each\n"
    "COM port is plugged into).\n"
    "\n"
    "Exit codes: 0 a planned ending; 1 --check found something wrong; 2, 3, 5, ...\n"
    "the DOS error of a failed file operation (\"Runtime error N at ...\"); 64 a\n"
    "bad argument; 74 an answer that could not be written; 75 the node is in use\n"
    "by another door (nothing written); 78 a machine that cannot start (its\n"
    "reason, naming the Machine.cfg line or the option, on stderr; a -C DIR that\n"
    "cannot be entered too); 129, 130, 143 SIGHUP, SIGINT or SIGTERM ended the\n"
    "door as a dropped carrier.\n"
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

// The options that go before (or among) the words that choose what to do.
struct Options {
  std::vector<std::string> directories;  // -C, in the order given
  CommandLineSettings settings;
  std::vector<char*> words;  // the rest: the mode and its arguments
};

bool TakeOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const bool directory = std::strcmp(argv[i], "-C") == 0;
    const bool dropFile = std::strcmp(argv[i], "--drop-file") == 0;
    const bool set = std::strcmp(argv[i], "--set") == 0;
    if (!directory && !dropFile && !set) {
      options->words.push_back(argv[i]);
      continue;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "corvane: %s needs %s (see corvane --help)\n", argv[i],
                   directory  ? "a directory"
                   : dropFile ? "the door information file's path"
                              : "a setting, 'NAME = VALUE'");
      return false;
    }
    const char* value = argv[++i];
    if (directory) {
      options->directories.emplace_back(value);
    } else if (set) {
      options->settings.sets.emplace_back(value);
    } else if (!options->settings.dropFilePath.empty()) {
      std::fprintf(stderr, "corvane: --drop-file is given twice\n");
      return false;
    } else {
      DropFileKind kind = DropFileKind::kDoorType;
      char node = '1';
      if (value[0] == '\0' || !DropFileKindOfName(value, &kind, &node)) {
        std::fprintf(stderr,
                     "corvane: --drop-file %s: the name is not SFDOORS.DAT, DOOR.SYS, "
                     "DOOR32.SYS or DORINFO1.DEF to DORINFO9.DEF (any case)\n",
                     value);
        return false;
      }
      options->settings.dropFilePath = value;
    }
  }
  return true;
}

// A relative --drop-file is the shell's: taken from where corvane started,
// before any -C.
void MakeDropFileAbsolute(std::string* path) {
  if (path->empty() || (*path)[0] == '/') return;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) *path = std::string(cwd) + "/" + *path;
}

// -C DIR: the door's directory before anything is read or written; one
// that is not there or cannot be read and searched ends the door at once.
bool EnterDirectories(const std::vector<std::string>& directories) {
  for (const std::string& dir : directories) {
    struct stat st {};
    const char* why = nullptr;
    const bool there = stat(dir.c_str(), &st) == 0;
    if (there && !S_ISDIR(st.st_mode)) {
      why = "not a directory";
    } else if (!there || access(dir.c_str(), R_OK | X_OK) != 0 || chdir(dir.c_str()) != 0) {
      why = std::strerror(errno);
    }
    if (why != nullptr) {
      std::fprintf(stderr, "corvane: -C %s: %s (the door's directory cannot be entered)\n",
                   dir.c_str(), why);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!TakeOptions(argc, argv, &options)) return kBadArguments;
  MakeDropFileAbsolute(&options.settings.dropFilePath);
  const std::vector<char*>& words = options.words;
  const std::size_t count = words.size();
  const char* first = count > 0 ? words[0] : "";
  const bool machineWork = count == 0 || (count == 3 && std::strcmp(first, "--nodes") == 0) ||
                           (count == 1 && Is(first, "--check", "-c")) ||
                           (count == 2 && std::strcmp(first, "--path") == 0);
  if (machineWork) {
    if (!EnterDirectories(options.directories)) return kMachineCannotStart;
    SetCommandLineSettings(options.settings);
  }
  if (count == 0) DoorMain();
  if (count == 3 && std::strcmp(first, "--nodes") == 0) {
    int nodes = 0;
    if (!NodeCount(words[2], &nodes)) {
      std::fprintf(stderr, "corvane: --nodes takes a node count of 1 to %d, not \"%s\"\n",
                   kMostNodes, words[2]);
      return kBadArguments;
    }
    PlatformEnterFirstFreeNode(words[1], nodes);
    DoorMain();
  }
  if (count == 1 && Is(first, "--check", "-c")) return CheckSetup();
  if (count == 1 && Is(first, "--help", "-h")) return Answer(kUsage);
  if (count == 1 && Is(first, "--version", "-V")) return Answer("corvane 1.0\n");
  if (count == 2 && std::strcmp(first, "--path") == 0) return ShowHostPath(words[1]);
  if (count == 1 && std::strcmp(first, "--path") == 0) {
    std::fprintf(stderr, "corvane: --path needs a DOS path (see corvane --help)\n");
    return kBadArguments;
  }
  if (std::strcmp(first, "--nodes") == 0) {
    std::fprintf(stderr,
                 "corvane: --nodes takes a BBS root and a node count (see corvane --help)\n");
    return kBadArguments;
  }
  std::size_t bad = 0;
  while (bad < count && IsOption(words[bad])) ++bad;
  if (bad < count) {
    std::fprintf(stderr, "corvane: unknown argument \"%s\" (see corvane --help)\n", words[bad]);
  } else {
    std::fprintf(stderr, "corvane: one option at a time (see corvane --help)\n");
  }
  return kBadArguments;
}
