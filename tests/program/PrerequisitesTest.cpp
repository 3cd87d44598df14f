// make's own set-up: the packages of tools/prerequisites a goal needs and
// the machine lacks are installed, or named with the command that installs
// them. Each case runs the project's Makefile and script in a scratch copy
// whose list names one package that is here and one that cannot be.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "support/Exec.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct ShellRun {
  std::string output;  // stdout and stderr together
  int status = -1;
};

// A scratch tree with the project's Makefile and script and a list of its
// own, removed however the test ends. A tree a plain user must reach is
// made in /tmp: the test's own folder may be under a home only root enters.
struct ScratchTree {
  explicit ScratchTree(const std::string& list, bool forEveryUser = false) {
    TempPattern pattern("corvane-prerequisites");
    if (forEveryUser) pattern.path = "/tmp/corvane-prerequisites-XXXXXX";
    path = mkdtemp(pattern);
    fs::create_directory(path / "tools");
    const fs::path source = CORVANE_SOURCE_DIR;
    fs::copy_file(source / "Makefile", path / "Makefile");
    fs::copy_file(source / "tools/prerequisites.sh", path / "tools/prerequisites.sh");
    std::ofstream(path / "tools/prerequisites") << list;
    chmod(path.c_str(), 0755);
    chmod((path / "tools").c_str(), 0755);
  }
  ~ScratchTree() { fs::remove_all(path); }
  std::string Script() const { return (path / "tools/prerequisites.sh").string(); }
  fs::path path;
};

ShellRun Shell(const std::string& command) {
  ShellRun run;
  run.output = CommandOutput(command + " 2>&1; echo \"rc=$?\"");
  const std::size_t rc = run.output.rfind("rc=");
  if (rc != std::string::npos) {
    run.status = std::stoi(run.output.substr(rc + 3));
    run.output.erase(rc);
  }
  return run;
}

// A command as a user who is not root and may not use sudo: nobody, where
// the test runs as root.
std::string AsPlainUser(const std::string& command) {
  if (geteuid() != 0) return command;
  return "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'";
}

constexpr char kHereAndMissing[] =
    "# package group check purpose\n"
    "sh-is-here              build  cmd:sh                       a shell\n"
    "corvane-no-such-tool    BUILD  cmd:corvane-no-such-tool     a tool no machine has\n";

std::string ListWithMissingIn(const char* group) {
  std::string list = kHereAndMissing;
  list.replace(list.find("BUILD"), 5, group);
  return list;
}

}  // namespace

TEST(Prerequisites, AMachineThatLacksNothingInstallsNothingAndPrintsNothing) {
  const ScratchTree tree(ListWithMissingIn("tools"));
  const ShellRun run = Shell("bash '" + tree.Script() + "' build");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
}

TEST(Prerequisites, WithoutRootMakeTestStopsBeforeBuildingWithTheCommandToRun) {
  if (geteuid() == 0 && Shell("command -v setpriv").status != 0) GTEST_SKIP() << "no setpriv";
  const ScratchTree tree(ListWithMissingIn("build"), true);
  const ShellRun run = Shell(AsPlainUser("make -C " + tree.path.string() + " test BUILD=build"));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("This machine lacks corvane-no-such-tool (see tools/prerequisites).\n"
                            "Installing them needs root. As root:\n"
                            "  apt-get update && apt-get install -y corvane-no-such-tool\n"),
            std::string::npos)
      << run.output;
  // Nothing was configured or built.
  EXPECT_FALSE(fs::exists(tree.path / "build")) << run.output;
}

TEST(Prerequisites, NoInstallLeavesOutToolsButStopsForWhatTheBuildNeeds) {
  struct Case {
    const char* group;
    int status;
    const char* said;
  };
  for (const Case& c :
       {Case{"tools", 0,
             "Not installed (NO_INSTALL is set): corvane-no-such-tool; the tests that use them are "
             "skipped.\n"},
        Case{"test", 1,
             "Nothing is installed (NO_INSTALL is set). As root:\n"
             "  apt-get update && apt-get install -y corvane-no-such-tool\n"}}) {
    const ScratchTree tree(ListWithMissingIn(c.group));
    const ShellRun run = Shell("NO_INSTALL=1 bash '" + tree.Script() + "' build test tools");
    EXPECT_EQ(run.status, c.status) << c.group << ": " << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << c.group << ": " << run.output;
  }
}

TEST(Prerequisites, TheProjectsOwnListReadsWhole) {
  // A line of an unknown group or check would stop the script with 2.
  const ShellRun run = Shell("NO_INSTALL=1 bash '" + std::string(CORVANE_SOURCE_DIR) +
                             "/tools/prerequisites.sh' build test tools ci");
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.output;
  EXPECT_EQ(run.output.find("unknown"), std::string::npos) << run.output;
}
