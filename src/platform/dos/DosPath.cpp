// The drive table of Machine.cfg, the current drive and the current
// directory of each drive, and DOS paths resolved to host paths with them.
#include "platform/dos/DosPath.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/MachineConfig.h"
#include "platform/dos/DosFiles.h"
#include "platform/dos/HostCalls.h"
#include "platform/dos/HostDir.h"
#include "platform/dos/MachineFile.h"

namespace {

struct Drive {
  bool present = false;
  std::string root;              // host directory, no trailing slash ("" for /)
  std::vector<std::string> cwd;  // current directory below the root, names as on disk
};

Drive drives[26];
int currentDrive = 2;  // C

int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return HostStat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directories walks found while DosRememberDirectories is on (a few).
bool remembering = false;
std::vector<std::string> remembered;

bool WalkFindsDirectory(const std::string& path) {
  if (remembering) {
    for (const std::string& known : remembered) {
      if (known == path) return true;
    }
  }
  if (!IsHostDirectory(path)) return false;
  if (remembering) remembered.push_back(path);
  return true;
}

// A DOS path taken apart: its drive, whether it starts at the root, and its
// name parts with trailing blanks dropped (DOS ignores them, and settings
// files pad their columns with them).
struct DosPathParts {
  int drive = -1;
  bool named = false;  // the path names its drive
  bool absolute = false;
  std::vector<std::string> names;
};

int SplitPath(std::string_view path, DosPathParts* parts) {
  parts->drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    parts->drive = DriveIndex(path[0]);
    parts->named = true;
    if (parts->drive < 0) return kDosInvalidDrive;
    path.remove_prefix(2);
  }
  if (!drives[parts->drive].present) return kDosInvalidDrive;
  parts->absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::string name;
  auto endName = [&] {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) parts->names.push_back(name);
    name.clear();
  };
  for (char c : path) {
    if (c == '\\' || c == '/') {
      endName();
    } else if (c == '\0') {
      return kDosPathNotFound;
    } else {
      name += c;
    }
  }
  endName();
  return kDosOk;
}

std::string HostDir(const Drive& drive, const std::vector<std::string>& below) {
  std::size_t size = drive.root.size();
  for (const std::string& part : below) size += 1 + part.size();
  std::string path;
  path.reserve(size);
  path += drive.root;
  for (const std::string& part : below) {
    path += '/';
    path += part;
  }
  return path;
}

// Walks the first count name parts of a path as directories, from the root
// or from the drive's current directory, keeping the names as they are on
// disk. ".." at the root stays there: no path leaves its drive.
int WalkDirs(const DosPathParts& parts, std::size_t count, std::vector<std::string>* below) {
  const Drive& drive = drives[parts.drive];
  *below = parts.absolute ? std::vector<std::string>() : drive.cwd;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = parts.names[i];
    if (name == ".") continue;
    if (name == "..") {
      if (!below->empty()) below->pop_back();
      continue;
    }
    std::string dir = HostDir(drive, *below);
    // A directory named as it is on disk takes one look; only another
    // spelling needs the search through its parent.
    if (WalkFindsDirectory(HostJoin(dir, name))) {
      below->push_back(name);
      continue;
    }
    std::string onDisk = FindHostEntry(dir, name);
    if (onDisk.empty() || !WalkFindsDirectory(HostJoin(dir, onDisk))) return kDosPathNotFound;
    below->push_back(onDisk);
  }
  return kDosOk;
}

bool Holds(const std::string& root, const std::string& dir) {
  return root.empty() || dir == root || dir.compare(0, root.size() + 1, root + "/") == 0;
}

std::vector<std::string> PartsBelow(const std::string& root, const std::string& dir) {
  std::vector<std::string> parts;
  std::size_t start = root.size() + 1;
  while (start < dir.size()) {
    std::size_t slash = dir.find('/', start);
    if (slash == std::string::npos) slash = dir.size();
    if (slash > start) parts.push_back(dir.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// Made in one block of its final size: a long host path is copied once.
std::string HostJoin(const std::string& hostDir, const std::string& name) {
  std::string path;
  path.reserve(hostDir.size() + 1 + name.size());
  path += hostDir;
  path += '/';
  path += name;
  return path;
}

std::string FindHostEntry(const std::string& hostDir, const std::string& name) {
  struct stat st;
  if (HostLstat(HostJoin(hostDir, name).c_str(), &st) == 0) return name;
  HostDirReader dir(hostDir.c_str());
  while (const char* entry = dir.Next()) {
    if (strcasecmp(entry, name.c_str()) == 0) return entry;
  }
  return {};
}

int ResolveDosParent(std::string_view path, std::string* hostDir, std::string* lastPart) {
  DosPathParts parts;
  if (int error = SplitPath(path, &parts)) return error;
  if (parts.names.empty()) return kDosPathNotFound;
  std::vector<std::string> below;
  if (int error = WalkDirs(parts, parts.names.size() - 1, &below)) return SettleFileService(error);
  *hostDir = HostDir(drives[parts.drive], below);
  *lastPart = parts.names.back();
  return kDosOk;
}

int ResolveDosPath(std::string_view path, std::string* hostPath, bool* exists) {
  std::string dir, name;
  if (int error = ResolveDosParent(path, &dir, &name)) return error;
  if (name == "." || name == "..") return kDosAccessDenied;  // a directory, not a file
  std::string onDisk = FindHostEntry(dir, name);
  *exists = !onDisk.empty();
  *hostPath = HostJoin(dir, *exists ? onDisk : name);
  // A name that could not be looked for is not missing.
  return *exists ? kDosOk : PendingMachineFault();
}

int DosHostPath(std::string_view path, std::string* hostPath) {
  BeginFileService();
  bool exists = false;
  return ResolveDosPath(path, hostPath, &exists);
}

int DosExistingHostPath(std::string_view path, std::string* hostPath) {
  const int result = DosHostPath(path, hostPath);
  struct stat st;
  if (result == kDosOk && stat(hostPath->c_str(), &st) != 0) return kDosFileNotFound;
  return result;
}

std::string DosHostPathNamed(std::string_view path) {
  DosPathParts parts;
  if (SplitPath(path, &parts) != kDosOk) return {};
  const Drive& drive = drives[parts.drive];
  std::vector<std::string> below = parts.absolute ? std::vector<std::string>() : drive.cwd;
  for (const std::string& name : parts.names) {
    if (name == ".") continue;
    if (name == "..") {
      if (!below.empty()) below.pop_back();
      continue;
    }
    std::string onDisk = FindHostEntry(HostDir(drive, below), name);
    below.push_back(onDisk.empty() ? name : onDisk);
  }
  std::string host = HostDir(drive, below);
  return host.empty() ? std::string("/") : host;
}

bool DosFilesInit(const MachineConfig& config, std::string* error) {
  for (Drive& drive : drives) drive = Drive();
  for (const DriveSetting& setting : config.drives) {
    int index = DriveIndex(setting.letter);
    if (index < 0) {
      *error = std::string("bad drive letter ") + setting.letter;
      return false;
    }
    char real[PATH_MAX];
    if (realpath(setting.hostDir.c_str(), real) == nullptr || !IsHostDirectory(real)) {
      *error = MachineConfigPlace(setting.line) + ": drive " + std::string(1, setting.letter) +
               ": " + setting.hostDir + " is not a directory";
      return false;
    }
    drives[index].present = true;
    drives[index].root = std::string(real) == "/" ? std::string() : std::string(real);
  }
  if (!drives[2].present) drives[2].present = true;  // drive C stands for / unless set

  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr) {
    *error = "the start directory cannot be read";
    return false;
  }
  std::string startDir = std::string(start) == "/" ? std::string() : std::string(start);
  // The door starts on drive C, in the directory it was started in. A start
  // directory beyond drive C makes the drive that holds it current (the one
  // with the deepest root); beyond every drive, the door's own files could
  // not be named at all, so the machine does not start.
  int chosen = -1;
  if (Holds(drives[2].root, startDir)) {
    chosen = 2;
  } else {
    for (int i = 0; i < 26; ++i) {
      if (!drives[i].present || !Holds(drives[i].root, startDir)) continue;
      if (chosen < 0 || drives[i].root.size() > drives[chosen].root.size()) chosen = i;
    }
  }
  if (chosen < 0) {
    *error = "the start directory " + std::string(start) + " lies on no drive of Machine.cfg";
    return false;
  }
  currentDrive = chosen;
  drives[chosen].cwd = PartsBelow(drives[chosen].root, startDir);
  return true;
}

bool DosPathOfHostDir(const std::string& hostDir, std::string* dosPath) {
  char real[PATH_MAX];
  if (realpath(hostDir.c_str(), real) == nullptr) return false;
  const std::string dir = std::string(real) == "/" ? std::string() : std::string(real);
  // Drive C when it holds the folder, else the drive with the deepest root,
  // as for the start directory.
  int chosen = -1;
  for (int i = 0; i < 26; ++i) {
    if (!drives[i].present || !Holds(drives[i].root, dir)) continue;
    if (chosen == 2) break;
    if (i == 2 || chosen < 0 || drives[i].root.size() > drives[chosen].root.size()) chosen = i;
  }
  if (chosen < 0) return false;
  std::string path = std::string(1, static_cast<char>('A' + chosen)) + ":\\";
  const std::vector<std::string> below = PartsBelow(drives[chosen].root, dir);
  for (std::size_t i = 0; i < below.size(); ++i) path += (i == 0 ? "" : "\\") + below[i];
  *dosPath = path;
  return true;
}

bool DosFilesStartHere(std::string* error) {
  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr) {
    *error = "the start directory cannot be read";
    return false;
  }
  MachineConfig config;
  if (!LoadMachineConfig(start, &config, error)) return false;
  SetMachine(config);
  return DosFilesInit(config, error);
}

int DosChangeDrive(char letter) {
  int index = DriveIndex(letter);
  if (index < 0 || !drives[index].present) return kDosInvalidDrive;
  currentDrive = index;
  return kDosOk;
}

char DosCurrentDrive() { return static_cast<char>('A' + currentDrive); }

bool DosCurrentDirectory(char* out, std::size_t max, std::size_t* length) {
  std::string path = std::string(1, DosCurrentDrive()) + ":\\";
  const std::vector<std::string>& below = drives[currentDrive].cwd;
  for (std::size_t i = 0; i < below.size(); ++i) path += (i == 0 ? "" : "\\") + below[i];
  *length = std::min(path.size(), max);
  std::memcpy(out, path.data(), *length);
  return path.size() <= max;
}

void DosRememberDirectories(bool on) {
  remembering = on;
  remembered.clear();
}

int DosChangeDir(std::string_view path) {
  BeginFileService();
  DosPathParts parts;
  if (int error = SplitPath(path, &parts)) return error;
  // "D:" alone changes the drive; an empty path names no directory.
  if (parts.names.empty() && !parts.absolute && !parts.named) return kDosPathNotFound;
  std::vector<std::string> below;
  if (int error = WalkDirs(parts, parts.names.size(), &below)) return SettleFileService(error);
  drives[parts.drive].cwd = below;
  currentDrive = parts.drive;
  return kDosOk;
}
