// The door's own ZMODEM transfers: lrzsz's sz and rz run with the caller's
// line (RunProgram lends it as to any program), in private folders that are
// gone again once the run is over, whatever ended it.
#include "platform/dos/ZmodemRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MachineConfig.h"
#include "platform/Process.h"
#include "platform/dos/DosFiles.h"

namespace {

// dir/name.
std::string Child(std::string dir, std::string_view name) {
  dir += '/';
  dir += name;
  return dir;
}

// Removes a folder of the run and whatever is left in it (a link, a
// partial file, a folder the caller's side made).
void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(dir);
      for (const std::string& name : names) RemoveTree(Child(path, name));
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A private folder (mode 0700) below parent, or empty with errno kept.
std::string MakeFolder(const std::string& parent) {
  std::string pattern = parent + "/.corvane-zmodem-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::string TempParent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp == '/' ? tmp : "/tmp";
}

// The name as the console can show it: control and non-ASCII bytes as '?'.
std::string Shown(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return shown;
}

// Capitals, digits, '_' and '-' of text, at most max of them.
std::string DosChars(const std::string& text, std::size_t max) {
  std::string kept;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) continue;
    const char upper = static_cast<char>(std::toupper(byte));
    if (std::isalnum(static_cast<unsigned char>(upper)) || upper == '_' || upper == '-')
      kept.push_back(upper);
  }
  return kept.substr(0, max);
}

// Whether dir holds a name equal to name but for the case of its letters:
// the door finds files case-blind, so such a name is taken.
bool NameTaken(const std::string& dir, const std::string& name) {
  DIR* folder = opendir(dir.c_str());
  if (!folder) return false;
  bool taken = false;
  while (dirent* entry = readdir(folder)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      taken = true;
      break;
    }
  }
  closedir(folder);
  return taken;
}

// Whether a wait status is of a program that ended by itself with code 0.
bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

std::string ZmodemDosName(const std::string& name, int n) {
  std::size_t start = 0;
  while (start < name.size() && (name[start] == '.' || name[start] == '-')) ++start;
  const std::string rest = name.substr(start);
  const std::size_t dot = rest.rfind('.');
  std::string base = DosChars(dot == std::string::npos ? rest : rest.substr(0, dot), 64);
  const std::string ext = dot == std::string::npos ? "" : DosChars(rest.substr(dot + 1), 3);
  while (!base.empty() && base[0] == '-') base.erase(0, 1);
  base = base.substr(0, 8);
  if (base.empty()) base = "UPLOAD";
  if (n > 0) {
    const std::string mark = "~" + std::to_string(n);
    base = base.substr(0, 8 - mark.size()) + mark;
  }
  return ext.empty() ? base : base + "." + ext;
}

int DosZmodemSend(std::vector<ZmodemSendFile>* files, uint32_t limitSeconds, std::string* note) {
  note->clear();
  std::vector<std::string> words = {Machine().szProgram, "-q", "-u"};
  if (Machine().zmodemEscape) words.emplace_back("-e");
  words.emplace_back("--");
  const std::string folder = MakeFolder(TempParent());
  if (folder.empty()) {
    *note = "sz was not run: no private folder in " + TempParent() + ": " + std::strerror(errno);
    return kDosAccessDenied;
  }
  // Each file is linked as folder/N/NAME: sz sends the last part of the
  // path, and two areas may hold files of one name.
  std::vector<std::string> links(files->size());
  for (std::size_t i = 0; i < files->size(); ++i) {
    ZmodemSendFile& file = (*files)[i];
    file.sent = false;
    std::string host;
    if (DosExistingHostPath(file.dosPath, &host) != kDosOk) {
      *note += (note->empty() ? "" : "; ") + file.dosPath + " is not there to send";
      continue;
    }
    const std::string sub = std::to_string(i + 1);
    links[i] = Child(sub, file.name);
    if (mkdir(Child(folder, sub).c_str(), 0700) != 0 ||
        symlink(host.c_str(), Child(folder, links[i]).c_str()) != 0) {
      *note += (note->empty() ? "" : "; ") + file.dosPath +
               " could not be offered: " + std::strerror(errno);
      links[i].clear();
      continue;
    }
    words.push_back(links[i]);
  }
  int result = kDosOk;
  if (words.back() != "--") {
    bool timeRanOut = false;
    const int started = RunProgram(folder, words, limitSeconds, &timeRanOut);
    if (started != 0) {
      result = started == ENOENT ? kDosFileNotFound : kDosAccessDenied;
      *note += (note->empty() ? "" : "; ") + Machine().szProgram +
               " could not be started: " + (started < 0 ? "no process" : std::strerror(started));
    } else {
      struct stat st;
      for (std::size_t i = 0; i < files->size(); ++i) {
        if (!links[i].empty())
          (*files)[i].sent = lstat(Child(folder, links[i]).c_str(), &st) != 0 && errno == ENOENT;
      }
    }
  }
  RemoveTree(folder);
  return result;
}

int DosZmodemReceive(const std::string& uploadDir, uint32_t limitSeconds,
                     std::vector<ZmodemReceived>* placed, std::vector<std::string>* notes) {
  placed->clear();
  notes->clear();
  std::string uploads;
  if (int error = DosExistingHostPath(uploadDir, &uploads)) {
    notes->push_back("rz was not run: the upload directory " + uploadDir + " is not there");
    return error;
  }
  // rz writes into a folder of the upload directory's own file system, so
  // that an arrival is placed by a link and never copied.
  const std::string folder = MakeFolder(uploads);
  if (folder.empty()) {
    notes->push_back("rz was not run: no private folder in " + uploads + ": " +
                     std::strerror(errno));
    return kDosAccessDenied;
  }
  bool timeRanOut = false;
  int exitCode = -1;
  const int started =
      RunProgram(folder, {Machine().rzProgram, "-q", "-E"}, limitSeconds, &timeRanOut, &exitCode);
  if (started != 0) {
    notes->push_back(Machine().rzProgram + " could not be started: " +
                     (started < 0 ? "no process" : std::strerror(started)));
    RemoveTree(folder);
    return started == ENOENT ? kDosFileNotFound : kDosAccessDenied;
  }

  struct Arrival {
    std::string name;
    struct stat st;
  };
  std::vector<Arrival> arrivals;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      Arrival arrival{entry->d_name, {}};
      if (arrival.name == "." || arrival.name == "..") continue;
      if (lstat(Child(folder, arrival.name).c_str(), &arrival.st) != 0) continue;
      arrivals.push_back(arrival);
    }
    closedir(dir);
  }
  // rz receives one file after another: a run that did not end well was
  // cut off while it wrote the last of them, which is not whole.
  if (exitCode != 0) {
    std::size_t last = arrivals.size();
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      if (!S_ISREG(arrivals[i].st.st_mode)) continue;
      const auto& a = arrivals[i].st.st_mtim;
      if (last == arrivals.size() || a.tv_sec > arrivals[last].st.st_mtim.tv_sec ||
          (a.tv_sec == arrivals[last].st.st_mtim.tv_sec &&
           a.tv_nsec > arrivals[last].st.st_mtim.tv_nsec))
        last = i;
    }
    if (last < arrivals.size()) {
      notes->push_back("discarded \"" + Shown(arrivals[last].name) +
                       "\": the upload ended in it (" + std::to_string(arrivals[last].st.st_size) +
                       " bytes came)");
      RemoveTree(Child(folder, arrivals[last].name));
      arrivals.erase(arrivals.begin() + static_cast<std::ptrdiff_t>(last));
    }
  }

  for (const Arrival& arrival : arrivals) {
    const std::string from = Child(folder, arrival.name);
    const std::string shown = Shown(arrival.name);
    if (arrival.name.find('\\') != std::string::npos) {
      notes->push_back("refused the upload name \"" + shown + "\"");
      continue;
    }
    if (!S_ISREG(arrival.st.st_mode)) {
      notes->push_back("refused \"" + shown + "\": not a file");
      continue;
    }
    // link() fails on a name that is there, even one another node took a
    // moment ago: the next name is tried, and nothing is replaced.
    std::string name;
    for (int n = 0; n < 100000; ++n) {
      const std::string candidate = ZmodemDosName(arrival.name, n);
      if (NameTaken(uploads, candidate)) continue;
      if (link(from.c_str(), Child(uploads, candidate).c_str()) == 0) {
        name = candidate;
        break;
      }
      if (errno != EEXIST) {
        notes->push_back("cannot place \"" + shown + "\": " + std::strerror(errno));
        break;
      }
    }
    if (name.empty()) continue;
    placed->push_back({name, shown, static_cast<uint32_t>(arrival.st.st_size)});
  }
  RemoveTree(folder);
  return kDosOk;
}

bool ZmodemProgramRuns(const std::string& program, std::string* found, std::string* why) {
  found->clear();
  if (program.find('/') != std::string::npos) {
    *found = program;
  } else {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
      const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
      const std::string dir = colon > at ? dirs.substr(at, colon - at) : ".";
      const std::string candidate = Child(dir, program);
      struct stat st;
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        *found = candidate;
        break;
      }
      at = colon + 1;
    }
    if (found->empty()) {
      *why = "not found on PATH";
      return false;
    }
  }
  struct stat st;
  if (stat(found->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "no such program";
    return false;
  }
  if (access(found->c_str(), X_OK) != 0) {
    *why = "not executable";
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    *why = std::string("cannot start it: ") + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(found->c_str(), found->c_str(), "--version", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 50) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      *why = "\"" + *found + " --version\" did not end within 5 seconds";
      return false;
    }
    usleep(100000);
  }
  if (!EndedWell(status)) {
    *why = "\"" + *found + " --version\" failed";
    return false;
  }
  return true;
}
