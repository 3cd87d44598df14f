// cmake --install into a scratch prefix: the binaries, a man page that man
// renders, and the documentation with every relative link holding in the
// installed layout.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {}  // namespace

TEST(Install, PutsTheDoorItsManPageGuideAndExamplesInPlace) {
  TempPattern pattern("corvane-install");
  const fs::path prefix = mkdtemp(pattern);
  const std::string log = CommandOutput("cmake --install '" + std::string(CORVANE_BUILD_DIR) +
                                        "' --prefix '" + prefix.string() + "' 2>&1; echo rc=$?");
  ASSERT_NE(log.find("rc=0"), std::string::npos) << log;
  const fs::path doc = prefix / "share/doc/corvane";
  for (const char* file :
       {"bin/corvane", "bin/corvane-standin", "bin/corvane-fd", "bin/corvane-inetd",
        "bin/corvane-node", "share/man/man1/corvane.1", "share/doc/corvane/README.md",
        "share/doc/corvane/docs/SYSOP.md", "share/doc/corvane/examples/corvane-inetd",
        "share/doc/corvane/examples/bbs/DOOR/Corvane.cfg",
        "share/doc/corvane/examples/bbs/DOOR/Machine.cfg"}) {
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  }
  // The sample door directory names a real machine's paths, not the demo's.
  EXPECT_EQ(FileBytes(doc / "examples/bbs/DOOR/Machine.cfg").find("@SCRATCH@"), std::string::npos);
  EXPECT_TRUE((fs::status(doc / "examples/corvane-inetd").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);

  // Every relative link of the installed README and guide names a file there.
  int links = 0;
  for (const fs::path& page : {doc / "README.md", doc / "docs/SYSOP.md"}) {
    const std::string text = FileBytes(page);
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
      if (target.empty() || target[0] == '#' || target.find(':') != std::string::npos) continue;
      target = target.substr(0, target.find('#'));
      ++links;
      EXPECT_TRUE(fs::exists(page.parent_path() / target)) << page << ": " << target;
    }
  }
  EXPECT_GT(links, 1) << "README links to the guide, the guide to the examples";

  // The service's hardening, as systemd rates it (where it can rate a unit
  // file without a running systemd): "MEDIUM" or better.
  if (system("systemd-analyze security --help 2>/dev/null | grep -q -- --offline") == 0) {
    const std::string rating =
        CommandOutput("systemd-analyze security --offline=yes '" +
                      (doc / "examples/corvane@.service").string() + "' 2>&1 | tail -1");
    bool good = rating.find(" OK ") != std::string::npos ||
                rating.find(" SAFE ") != std::string::npos ||
                rating.find(" MEDIUM ") != std::string::npos;
    EXPECT_TRUE(good) << rating;
  }

  if (system("command -v man >/dev/null 2>&1") != 0) {
    fs::remove_all(prefix);
    GTEST_SKIP() << "man is not installed: the installed page was not rendered";
  }
  const std::string page = CommandOutput("MANWIDTH=80 man -l '" +
                                         (prefix / "share/man/man1/corvane.1").string() + "' 2>&1");
  EXPECT_NE(page.find("file-transfer door"), std::string::npos) << page;
  const std::size_t synopsis = page.find("SYNOPSIS");
  const std::size_t description = page.find("DESCRIPTION");
  const std::size_t nodes = page.find("--nodes ROOT COUNT");
  EXPECT_TRUE(synopsis < nodes && nodes < description) << "the synopsis names --nodes: " << page;
  const std::size_t status = page.find("EXIT STATUS");
  EXPECT_NE(status, std::string::npos) << page;
  EXPECT_NE(page.find("152, 162", status), std::string::npos) << page;
  EXPECT_NE(page.find("/share/doc/corvane/docs/SYSOP.md"), std::string::npos)
      << "the page names the guide";
  fs::remove_all(prefix);
}
