// The Debian package of make package, as a sysop gets it: built by cpack
// from this build, unpacked into a scratch root with dpkg-deb, holding what
// cmake --install installs, and its door run from there for a caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Every file and link below dir, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& dir) {
  // Directories are left out, so two trees compare equal when their files agree, even if one has
  // an extra empty directory.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), dir).string());
  }
  return files;
}

std::string Line(const std::string& file, int line) {
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = file.find("\r\n", at) + 2;
  return file.substr(at, file.find("\r\n", at) - at);
}

// Each test builds and unpacks a package of its own, so neither depends on the other having run.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs.
    if (!HaveTool("dpkg-deb") || !HaveTool("cpack"))
      GTEST_SKIP() << "dpkg-deb or cpack is not installed";
    TempPattern pattern("corvane-package");
    scratch = mkdtemp(pattern);
    // The shell's echo puts cpack's exit status into the captured text, so one string serves both
    // as the result to check and as the log to show.
    const std::string log =
        CommandOutput("cd '" + scratch.string() + "' && cpack -G DEB -B '" + scratch.string() +
                      "/out' --config '" CORVANE_BUILD_DIR "/CPackConfig.cmake' 2>&1; echo rc=$?");
    ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
    for (const auto& entry : fs::directory_iterator(scratch / "out")) {
      if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << log;
    const std::string unpacked = CommandOutput("dpkg-deb -x '" + deb.string() + "' '" +
                                               (scratch / "root").string() + "' 2>&1; echo rc=$?");
    ASSERT_NE(unpacked.find("rc=0"), std::string::npos) << unpacked;
    // sed prints only what stands between the quotes of the matching set() line, so a prefix of
    // /usr arrives as "/usr" and a newline.
    prefix = CommandOutput(
        "sed -n 's/^set(CPACK_PACKAGING_INSTALL_PREFIX \"\\(.*\\)\")$/\\1/p' '" CORVANE_BUILD_DIR
        "/CPackConfig.cmake'");
    // With no matching line the search gives npos, and npos + 1 is 0: the whole string is erased
    // and the assertion below reports it.
    prefix.erase(prefix.find_last_not_of("\n") + 1);
    ASSERT_FALSE(prefix.empty()) << "the package's prefix";
    // The leading slash has to go: joining a path with an absolute one discards the left side, and
    // the tests would then look at the machine's own /usr instead of the unpacked tree.
    installed = scratch / "root" / prefix.substr(1);
  }
  void TearDown() override {
    // The path is still empty when SetUp skipped before making the directory.
    if (!scratch.empty()) fs::remove_all(scratch);
  }

  fs::path scratch, deb, installed;
  std::string prefix;
};

TEST_F(Package, HoldsWhatInstallInstallsAndNamesItsNeeds) {
  const std::string log = CommandOutput("cmake --install '" CORVANE_BUILD_DIR "' --prefix '" +
                                        (scratch / "inst").string() + "' 2>&1; echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const std::set<std::string> fromInstall = FilesBelow(scratch / "inst");
  EXPECT_EQ(FilesBelow(installed), fromInstall);
  EXPECT_EQ(FilesBelow(scratch / "root").size(), fromInstall.size())
      << "nothing outside the prefix";
  for (const char* file :
       {"bin/corvane", "bin/corvane-standin", "share/man/man1/corvane.1",
        "share/doc/corvane/docs/SYSOP.md", "share/doc/corvane/examples/bbs/DOOR/Corvane.cfg"}) {
    EXPECT_EQ(fromInstall.count(file), 1u) << file;
  }
  for (const std::string& file : fromInstall) {
    EXPECT_EQ(fs::status(installed / file).permissions(),
              fs::status(scratch / "inst" / file).permissions())
        << file;
  }

  const std::string control =
      CommandOutput("dpkg-deb -f '" + deb.string() + "' Package Version Depends Recommends");
  EXPECT_NE(control.find("Package: corvane\n"), std::string::npos) << control;
  EXPECT_NE(
      control.find(
          "Version: " +
          CommandOutput("'" + (installed / "bin/corvane").string() + "' --version").substr(8)),
      std::string::npos)
      << "the door's own version: " << control;
  EXPECT_NE(control.find("libc6"), std::string::npos) << control;
  EXPECT_NE(control.find("libstdc++6"), std::string::npos) << control;
  EXPECT_NE(control.find("Recommends: lrzsz"), std::string::npos) << control;
}

// The paths of the package's own guide and service unit: the programs and
// examples their recipes name under the install's prefix are in it, the
// unit's program is one that systemd can run from the unpacked tree, and
// the copies name the prefix the build was configured for.
TEST_F(Package, ItsGuideAndUnitNameThePathsItInstalls) {
  const fs::path doc = installed / "share/doc/corvane";
  const std::string guide = FileBytes(doc / "docs/SYSOP.md");
  const std::string unit = FileBytes(doc / "examples/corvane@.service");
  // The recipes that copy the sample BBS and the units, the socat line
  // and the unit's program: each path is one the package holds.
  const std::string docDir = prefix + "/share/doc/corvane/examples/";
  const std::pair<const std::string*, std::string> named[] = {
      {&guide, "cp -R " + docDir + "bbs /srv/bbs"},
      {&guide, "cp " + docDir + "corvane.socket " + docDir + "corvane@.service "},
      {&guide, "EXEC:\"" + prefix + "/bin/corvane-inetd --nodes"},
      {&unit, "ExecStart=" + prefix + "/bin/corvane-inetd --nodes"},
  };
  for (const auto& [text, line] : named) {
    EXPECT_NE(text->find(line), std::string::npos) << line;
    for (std::size_t at = line.find(prefix); at != std::string::npos;
         at = line.find(prefix, at + 1)) {
      const std::string path = line.substr(at, line.find_first_of(" \"", at) - at);
      EXPECT_TRUE(fs::exists(scratch / "root" / path.substr(1))) << path;
    }
  }

  if (HaveTool("systemd-analyze")) {
    // Checked against the unpacked tree, which holds no systemd of its own:
    // only the missing targets may be told.
    const fs::path units = scratch / "root/etc/systemd/system";
    fs::create_directories(units);
    fs::copy_file(doc / "examples/corvane@.service", units / "corvane@.service");
    fs::copy_file(doc / "examples/corvane.socket", units / "corvane.socket");
    std::string told =
        CommandOutput("systemd-analyze verify --man=no --root='" + (scratch / "root").string() +
                      "' '" + (units / "corvane@.service").string() + "' 2>&1");
    std::string rest;
    for (std::size_t at = 0; at < told.size();) {
      const std::size_t end = told.find('\n', at);
      const std::string line = told.substr(at, end - at);
      if (line.find(".target not found") == std::string::npos) rest += line + "\n";
      at = end == std::string::npos ? told.size() : end + 1;
    }
    EXPECT_EQ(rest, "") << told;
  }

  // A build for /usr (what make package configures) fills in /usr.
  const fs::path usr = scratch / "usr-build";
  const std::string log = CommandOutput("cmake -S '" CORVANE_SOURCE_DIR "' -B '" + usr.string() +
                                        "' -DCMAKE_INSTALL_PREFIX=/usr -DCORVANE_TESTS=OFF 2>&1; "
                                        "echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const std::string usrGuide = FileBytes(usr / "installed/docs/SYSOP.md");
  EXPECT_NE(usrGuide.find("cp -R /usr/share/doc/corvane/examples/bbs /srv/bbs"), std::string::npos);
  EXPECT_NE(usrGuide.find("EXEC:\"/usr/bin/corvane-inetd --nodes"), std::string::npos);
  EXPECT_EQ(usrGuide.find("/usr/local/bin/corvane-inetd"), std::string::npos);
  EXPECT_NE(usrGuide.find("upload program = /usr/local/bin/corvane-addfile"), std::string::npos)
      << "a sysop's own script stays where the sysop put it";
  EXPECT_EQ(usrGuide.find("/usr/local/share/doc/corvane"), std::string::npos);
  EXPECT_NE(FileBytes(usr / "installed/examples/corvane@.service")
                .find("ExecStart=/usr/bin/corvane-inetd --nodes"),
            std::string::npos);
  EXPECT_NE(FileBytes(usr / "corvane.1").find("/usr/share/doc/corvane/docs/SYSOP.md"),
            std::string::npos);
}

TEST_F(Package, ItsDoorServesACallerAndNamesItsGuide) {
  const std::string help = CommandOutput("'" + (installed / "bin/corvane").string() + "' --help");
  // The help gives the path as it is on an installed system, without the scratch root, which is
  // put in front only to look for the file.
  const std::string guide = prefix + "/share/doc/corvane/docs/SYSOP.md";
  EXPECT_NE(help.find(guide), std::string::npos) << help;
  EXPECT_TRUE(fs::exists(scratch / "root" / guide.substr(1))) << "the guide is where the door says";
  EXPECT_NE(CommandOutput("'" + (installed / "bin/corvane-standin").string() + "' --help")
                .find("Usage: corvane-standin"),
            std::string::npos);

  // The rig starts the door it is given through sh, which runs the
  // package's in its place; the package's stand-in is the transfer program.
  HostDoor door(HostDoor::Line::kPty);
  // The argument after the script becomes $0. exec keeps the process id, so door.pid() is the door
  // itself and not a shell waiting for it.
  door.RunUnder({"/bin/sh", "-c", "exec \"$0\"", (installed / "bin/corvane").string()});
  door.WriteFile("DOOR/Bimodem.com",
                 "#!/bin/sh\nexec '" + (installed / "bin/corvane-standin").string() + "' \"$@\"\n",
                 true);
  door.WriteFile("DOOR/Standin.txt",
                 "file ../FILES/A/GAME.ZIP 3000\nrecord S ok C:\\FILES\\A\\GAME.ZIP\n");
  // Read before the start, because the door changes this file when it credits the transfer.
  const std::string before = door.ReadFile("DOOR/SFDOORS.DAT");
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  // Checked only after the welcome screen has shown: earlier, the process could still be the
  // shell.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(door.pid()) + "/exe"),
            installed / "bin/corvane")
      << "the package's door is the one running";
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("B");
  ASSERT_TRUE(door.WaitFor("Sent File ")) << door.seen();
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("Q");
  EXPECT_EQ(door.Wait(), 0) << door.Console();
  // Read after Wait, when the door has ended and its drop file is final.
  EXPECT_EQ(std::stoi(Line(door.ReadFile("DOOR/SFDOORS.DAT"), 13)), std::stoi(Line(before, 13)) + 1)
      << "the download credited";
  EXPECT_NE(door.ReadFile("BBS/Callers.log").find("GAME.ZIP was successfully downloaded"),
            std::string::npos);
}

}  // namespace
