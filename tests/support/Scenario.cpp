#include "support/Scenario.h"
#include "support/FileBytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/Numbers.h"
#include "platform/Console.h"
#include "platform/Process.h"

namespace {

// A run that busy-waits through three virtual minutes (a line that takes
// nothing) takes most of a minute under the sanitizers.
constexpr auto kRealTimeLimit = std::chrono::seconds(100);

struct TempTree {
  std::string path;
  ~TempTree() {
    if (path.empty()) return;
    if (std::getenv("CORVANE_KEEP_SCENARIOS")) {
      std::fprintf(stderr, "scenario kept in %s\n", path.c_str());
      return;
    }
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
};

void MakeDirs(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
      ADD_FAILURE() << "scenario: cannot make " << part << ": " << std::strerror(errno);
    if (slash == std::string::npos) return;
  }
}

void WriteTreeFile(const std::string& root, const std::string& path, const std::string& bytes) {
  std::string full = root + "/" + path;
  if (!full.empty() && full.back() == '/') {
    MakeDirs(full.substr(0, full.size() - 1));
    return;
  }
  MakeDirs(full.substr(0, full.rfind('/')));
  std::ofstream out(full, std::ios::binary);
  out << bytes;
  if (!out) ADD_FAILURE() << "scenario: cannot write " << full;
}

std::string ReadCapture(const std::string& dir, const char* name) {
  std::string bytes;
  ReadWholeFile(dir + "/" + name, &bytes);
  return bytes;
}

// The host path of a '/'-separated path under root, each part matched
// case-insensitively when it does not exist as written; empty when missing.
std::string Resolve(const std::string& root, const std::string& path) {
  std::string here = root;
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    std::string exact = here + "/" + part;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
      here = exact;
      continue;
    }
    DIR* dir = opendir(here.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, part.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
    if (found.empty()) return {};
    here += "/" + found;
  }
  return here;
}

std::string Describe(int status) {
  if (WIFSIGNALED(status))
    return std::string("the run died of signal ") + strsignal(WTERMSIG(status));
  return "the run ended strangely";
}

SimEvent Event(uint32_t afterMs, SimEvent::Kind kind, std::string bytes, bool anyTime) {
  SimEvent event;
  event.afterMs = afterMs;
  event.kind = kind;
  event.bytes = std::move(bytes);
  event.anyTime = anyTime;
  return event;
}

}  // namespace

std::string ScenarioResult::File(const std::string& path) const {
  std::string bytes;
  std::string host = Resolve(root, path);
  if (host.empty() || !ReadWholeFile(host, &bytes)) ADD_FAILURE() << "scenario: no file " << path;
  return bytes;
}

bool ScenarioResult::Exists(const std::string& path) const { return !Resolve(root, path).empty(); }

ScenarioResult RunScenario(const Scenario& scenario, void (*entry)()) {
  ScenarioResult result;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-scenario-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "scenario: cannot make a temporary directory: " << std::strerror(errno);
    return result;
  }
  auto tree = std::make_shared<TempTree>();
  tree->path = pattern;
  result.tree = tree;
  result.root = pattern + "/root";
  const std::string captures = pattern + "/captures";
  MakeDirs(result.root);
  MakeDirs(captures);
  for (const auto& [path, bytes] : scenario.files) WriteTreeFile(result.root, path, bytes);
  const std::string start = result.root + "/" + scenario.startDir;
  MakeDirs(start);

  std::fflush(nullptr);
  const pid_t parent = getpid();
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "scenario: fork failed: " << std::strerror(errno);
    return result;
  }
  if (child == 0) {
    // A test process that is killed takes its run with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int errors = open((captures + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors >= 0) dup2(errors, STDERR_FILENO);
    if (chdir(start.c_str()) != 0) _exit(127);
    SimSetup setup = scenario.sim;
    setup.captureDir = captures;
    setup.rootDir = result.root;
    SimConfigure(setup);
    entry();
    PlatformExit(kSimExitEntryReturned);
  }

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kRealTimeLimit;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "scenario: waitpid failed: " << std::strerror(errno);
      return result;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.failure = "the run was killed after 100 s of real time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (result.failure.empty()) {
    if (WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
      if (result.exitCode == kSimExitStalled)
        result.failure = "the run stalled: 24 virtual hours without a scripted event";
    } else {
      result.failure = Describe(status);
    }
  }
  if (!result.failure.empty()) ADD_FAILURE() << "scenario: " << result.failure;

  result.errors = ReadCapture(captures, "stderr");
  if (!result.errors.empty()) std::fputs(result.errors.c_str(), stderr);
  result.local = ReadCapture(captures, "local");
  std::istringstream colors(ReadCapture(captures, "local-colors"));
  for (std::size_t offset; colors >> offset;) {
    int color = 0;
    colors >> color;
    result.localColorOffsets.push_back(offset);
    result.localColors.push_back(color);
  }
  std::istringstream tones(ReadCapture(captures, "tones"));
  for (unsigned hz, ms; tones >> hz >> ms;) result.tones.emplace_back(hz, ms);
  result.caller = ReadCapture(captures, "caller");
  std::string mcr = ReadCapture(captures, "mcr");
  result.mcr.assign(mcr.begin(), mcr.end());
  std::istringstream(ReadCapture(captures, "time")) >> result.virtualMs;
  return result;
}

SimEvent LocalKeys(uint32_t afterMs, std::string keys, bool anyTime) {
  return Event(afterMs, SimEvent::kLocalKeys, std::move(keys), anyTime);
}
SimEvent CallerBytes(uint32_t afterMs, std::string bytes, bool anyTime) {
  return Event(afterMs, SimEvent::kCallerBytes, std::move(bytes), anyTime);
}
SimEvent CarrierDown(uint32_t afterMs, bool anyTime) {
  return Event(afterMs, SimEvent::kCarrierDown, {}, anyTime);
}
SimEvent CarrierUp(uint32_t afterMs, bool anyTime) {
  return Event(afterMs, SimEvent::kCarrierUp, {}, anyTime);
}
SimEvent CtsDown(uint32_t afterMs, bool anyTime) {
  return Event(afterMs, SimEvent::kCtsDown, {}, anyTime);
}
SimEvent CtsUp(uint32_t afterMs, bool anyTime) {
  return Event(afterMs, SimEvent::kCtsUp, {}, anyTime);
}
SimEvent HoldOutput(uint32_t afterMs, bool anyTime) {
  return Event(afterMs, SimEvent::kHoldOutput, {}, anyTime);
}
SimEvent ReleaseOutput(uint32_t afterMs, bool anyTime) {
  return Event(afterMs, SimEvent::kReleaseOutput, {}, anyTime);
}
SimEvent VolumeGone(uint32_t afterMs) { return Event(afterMs, SimEvent::kVolumeGone, {}, false); }

ScenarioResult RunInEmptyDoor(void (*entry)()) {
  Scenario scenario;
  scenario.files["DOOR/"] = "";
  return RunScenario(scenario, entry);
}

::testing::AssertionResult EndedWith(const ScenarioResult& result, int exitCode,
                                     std::string_view report) {
  if (result.exitCode != exitCode) {
    return ::testing::AssertionFailure() << "exit code " << result.exitCode << ", not " << exitCode
                                         << " " << result.failure << "\n"
                                         << result.local;
  }
  if (result.local.find(report) == std::string::npos) {
    return ::testing::AssertionFailure() << "no \"" << report << "\" on the console:\n"
                                         << result.local;
  }
  return ::testing::AssertionSuccess();
}

void ShowLine(std::string_view label, int64_t value) {
  ConsoleWrite(label);
  ConsoleWrite(DecimalText(value));
  ConsoleLineEnd();
}
