// corvane --check on a good door directory and on broken ones: what it
// prints, what it tells on stderr, its exit code, and that it writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/FileBytes.h"
#include "support/HostDoor.h"
#include "support/LocalNode.h"

namespace fs = std::filesystem;

namespace {

// Every entry of the tree with its mode, and for a file its change time,
// size and a hash of its bytes (a folder's own time changes with the test's
// files beside the door's).
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    std::string facts = std::to_string(st.st_mode);
    if (entry.is_regular_file()) {
      facts += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
               " " + std::to_string(st.st_size) + " ";
      facts += std::to_string(std::hash<std::string>()(FileBytes(entry.path())));
    }
    files[entry.path().string()] = facts;
  }
  return files;
}

// A plain search anywhere in the text: a caller who wants a whole line or the end of one must put
// the "\n" into the part.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The check runs in a mount namespace of its own where path (a file or a
// folder) is bound read-only: a denial that holds even for root.
void UnderReadOnlyMount(LocalBbs& bbs, const std::string& path) {
  bbs.RunUnder({"unshare", "-m", "sh", "-c",
                "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                path});
}

TEST(Check, AGoodDirectoryIsToldItemByItemWithNothingWritten) {
  LocalBbs bbs;
  bbs.AddNode("NODE1", "log = " + bbs.root() + "/events.log\n");
  // With the log gone, the check has to say whether a file that is not there could be appended to,
  // and creating it to find out would show in the second snapshot.
  std::filesystem::remove(bbs.root() + "/events.log");
  const auto before = Snapshot(bbs.root());
  // Both spellings run on the same tree between the two snapshots, so a write by either one fails
  // the comparison at the end.
  for (const char* option : {"--check", "-c"}) {
    SCOPED_TRACE(option);
    LocalBbs::Run run = bbs.RunIn("NODE1", {option});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Warnings count too: an exit code of 0 with a line on stderr does not pass.
    EXPECT_EQ(run.errors, "");
    const std::string& r = bbs.root();
    // The loop's list needs all its items to be of one type, so the plain literals are wrapped in
    // std::string to match those joined with the root. Each item is searched for by itself: the
    // order of the report and any further lines are not tested.
    for (const std::string& item : {
             "Machine.cfg drive C: " + r + " (Machine.cfg line 1)\n",
             "Machine.cfg log: " + r +
                 "/events.log (Machine.cfg line 2), can be appended to: yes\n",
             std::string("Corvane.cfg line 4 DoorDir: C:\\NODE1\n"),
             std::string("Corvane.cfg line 7 RatioLimit: 3\n"),
             "door information file: SFDOORS.DAT (chosen by Corvane.cfg line 10 (DOOR)): " + r +
                 "/NODE1/SFDOORS.DAT\n",
             std::string("caller UserName: JOHN CALLER\n"),
             std::string("caller SecurityLevel: 20\n"),
             "DoorDir: C:\\NODE1 is " + r +
                 "/NODE1, there, can be read: yes, can be written: yes\n",
             "BbsDir: C:\\BBS is " + r + "/BBS, there, can be read: yes, can be written: yes\n",
             "UploadListDir: C:\\UPLOADS is " + r +
                 "/UPLOADS, there, can be read: yes, can be written: yes\n",
             "Bimodem.com: " + r + "/NODE1/Bimodem.com, can be run\n",
             "area 1 \"Games\", security 10: C:\\FILES\\A is " + r +
                 "/FILES/A, there, can be read: yes",
             std::string(
                 "Corfiles.cfg: 2 lines, 1 areas offered, 2 reached at security level 20\n"),
             std::string("node: free\n"),
         }) {
      EXPECT_TRUE(Has(run.output, item)) << item << "\n" << run.output;
    }
  }
  // The keys, stdout and stderr files of the runs are the test's own.
  auto after = Snapshot(bbs.root());
  for (const char* mine : {"/NODE1/keys.in", "/NODE1/stdout.txt", "/NODE1/stderr.txt"}) {
    // Erasing a key that is not there does nothing, so this holds whether or not a run left each
    // of the three files.
    after.erase(bbs.root() + mine);
  }
  // Comparing the maps covers the paths as well as the facts, so a file that was added or removed
  // fails just as a changed one does.
  EXPECT_EQ(after, before);
}

// The ZMODEM mode needs no Bimodem.com: --check tells the mode and sz and rz.
TEST(Check, TheZmodemModeIsToldWithItsPrograms) {
  if (!HaveTool("sz") || !HaveTool("rz")) GTEST_SKIP() << "lrzsz is not installed";
  LocalBbs bbs;
  bbs.AddNode("NODE1", "transfer = zmodem\nzmodem escape = yes\n");
  fs::remove(bbs.root() + "/NODE1/Bimodem.com");
  LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Has(run.output,
                  "Machine.cfg transfer: zmodem (Machine.cfg line 2), sz escapes "
                  "control characters\n"))
      << run.output;
  for (const std::string program : {"sz", "rz"}) {
    const std::size_t at = run.output.find("\n" + program + ": /");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_TRUE(Has(run.output.substr(at), "/" + program + ", can be run\n")) << run.output;
  }
  EXPECT_FALSE(Has(run.output, "Bimodem.com")) << run.output;
}

TEST(Check, EachBrokenSetupIsToldOnStderrAndEndsWith1) {
  struct Case {
    const char* what;
    std::function<void(LocalBbs&)> breakIt;
    std::string told;  // a line of stderr, ROOT standing for the tree
  };
  const Case cases[] = {
      {"missing Corvane.cfg", [](LocalBbs& b) { fs::remove(b.root() + "/NODE1/Corvane.cfg"); },
       "Runtime error 2 at ReadDoorConfig (Corvane.cfg, on Linux ROOT/NODE1/Corvane.cfg)."},
      {"a DOS path to no folder",
       [](LocalBbs& b) {
         b.Write("NODE1/Corvane.cfg", DosLines({"Test BBS", "x", "C:\\BBS", "C:\\NODE1",
                                                "C:\\NOWHERE\\UP", "Y", "3", "N", "N", "DOOR"}));
       },
       "UploadListDir C:\\NOWHERE\\UP (ROOT/NOWHERE/UP) is not there: the door would end with "
       "Runtime error 3"},
      {"Bimodem.com not executable",
       [](LocalBbs& b) { chmod((b.root() + "/NODE1/Bimodem.com").c_str(), 0644); },
       "Bimodem.com (ROOT/NODE1/Bimodem.com) cannot be run: it is not executable and Machine.cfg "
       "has no run .com"},
      {"a bad Machine.cfg line",
       [](LocalBbs& b) { b.Write("NODE1/Machine.cfg", "drive C = " + b.root() + "\nbogus = 1\n"); },
       "corvane: Machine.cfg line 2: unknown setting \"bogus\""},
      {"no Bimodem.com", [](LocalBbs& b) { fs::remove(b.root() + "/NODE1/Bimodem.com"); },
       "Bimodem.com is not in DoorDir: a transfer would not start"},
      {"an unknown DoorType",
       [](LocalBbs& b) {
         b.Write("NODE1/Corvane.cfg", DosLines({"Test BBS", "x", "C:\\BBS", "C:\\NODE1",
                                                "C:\\UPLOADS", "Y", "3", "N", "N", "DORM"}));
       },
       "DoorType \"DORM\" in line 10 of Corvane.cfg is not DOOR, MAIN, MESS or FILE"},
      {"a bad number in the door information file",
       [](LocalBbs& b) {
         std::string info = b.Read("NODE1/SFDOORS.DAT");
         info.replace(info.find("\r\n20\r\n"), 6, "\r\nx2\r\n");  // line 11, the security level
         b.Write("NODE1/SFDOORS.DAT", info);
       },
       "SFDOORS.DAT: Error in Numeric Conversion"},
      {"a security level that is no number",
       [](LocalBbs& b) {
         b.Write("NODE1/Corfiles.cfg",
                 "C:\\FILES\\A           Games                          ten\r\n");
       },
       "Runtime error 106 at ReadAreaLine (Corfiles.cfg, on Linux ROOT/NODE1/Corfiles.cfg)."},
      {"an area without its file list",
       [](LocalBbs& b) { fs::remove(b.root() + "/FILES/A/Sffiles.bbs"); },
       "area 1 list C:\\FILES\\A\\Sffiles.bbs (ROOT/FILES/A/Sffiles.bbs) is not there: a listing "
       "of the area would end with Runtime error 2"},
      {"an area's file list that is a folder",
       [](LocalBbs& b) {
         fs::remove(b.root() + "/FILES/A/Sffiles.bbs");
         fs::create_directory(b.root() + "/FILES/A/SFFILES.BBS");
       },
       "area 1 list C:\\FILES\\A\\Sffiles.bbs (ROOT/FILES/A/SFFILES.BBS) is not a file: a "
       "listing of the area would end with Runtime error 5"},
      {"an sz the ZMODEM mode names that is not there",
       [](LocalBbs& b) {
         b.Write("NODE1/Machine.cfg",
                 "drive C = " + b.root() + "\ntransfer = zmodem\nsz = /nonexistent/sz\n");
       },
       "sz (/nonexistent/sz) cannot be run: no such program; key B would transfer nothing"},
      {"a log that cannot be appended to",
       [](LocalBbs& b) {
         b.Write("NODE1/Machine.cfg", "drive C = " + b.root() + "\nlog = /nonexistent/x.log\n");
       },
       "Machine.cfg line 2: the log /nonexistent/x.log cannot be appended to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalBbs bbs;
    bbs.AddNode("NODE1");
    c.breakIt(bbs);
    LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
    EXPECT_EQ(run.exitCode, 1);
    std::string told = c.told;
    while (told.find("ROOT") != std::string::npos) told.replace(told.find("ROOT"), 4, bbs.root());
    EXPECT_TRUE(Has("\n" + run.errors, "\n" + told + "\n")) << run.errors;
  }
}

TEST(Check, ANodeInUseIsToldWithTheProcessHoldingIt) {
  LocalBbs bbs;
  bbs.AddNode("NODE1");
  // A write lock needs a descriptor open for writing, hence O_RDWR. O_CLOEXEC keeps the descriptor
  // out of the program run below.
  int fd = open((bbs.root() + "/NODE1/Corvane.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // Start and length stay 0, which with SEEK_SET locks the whole file, however long it gets.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_SETLK fails at once instead of waiting if someone else holds the lock.
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
  // Closing the file gives up this process's lock on it, so it must come after the run that is to
  // find the node in use.
  close(fd);
  EXPECT_EQ(run.exitCode, 1);
  const std::string pid = std::to_string(getpid());
  // The line end after the number keeps process 123 from passing for 1234.
  EXPECT_TRUE(Has(run.output, "node: in use by process " + pid + "\n")) << run.output;
  EXPECT_TRUE(Has(run.errors, "is in use by process " + pid +
                                  ": a door started now would end with exit code 75\n"))
      << run.errors;
  // Let go, the node is free again.
  run = bbs.RunIn("NODE1", {"--check"});
  // The test leaves Corvane.lck where it is: the lock on the file makes a node busy, not the file
  // being there.
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(Has(run.output, "node: free\n"));
}

// The node lock is judged by the door's own open: a lock file the door
// would refuse is a fault with its reason, and a FIFO does not hold the
// check. The door itself, started there, refuses with the same reason.
TEST(Check, ALockFileTheDoorWouldRefuseIsToldWithTheReason) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string told;  // LOCK stands for the lock file's path
  };
  const Case cases[] = {
      {"a directory", [](const std::string& lock) { fs::create_directory(lock); },
       "the node lock LOCK is a directory"},
      {"a symbolic link", [](const std::string& lock) { fs::create_symlink("Corfiles.cfg", lock); },
       "the node lock LOCK is a symbolic link, which the door does not follow"},
      {"a FIFO", [](const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); },
       "the node lock LOCK is not a regular file (a FIFO)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalBbs bbs;
    bbs.AddNode("NODE1");
    const std::string lock = bbs.root() + "/NODE1/Corvane.lck";
    c.make(lock);
    std::string told = c.told;
    told.replace(told.find("LOCK"), 4, lock);
    LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_TRUE(Has(run.output, "node: cannot be locked\n")) << run.output;
    EXPECT_TRUE(Has(run.errors, told + ": a door started now would end with exit code 78\n"))
        << run.errors;
    run = bbs.RunIn("NODE1");
    EXPECT_EQ(run.exitCode, 78);
    EXPECT_EQ(run.errors, "corvane: " + told + "\n");
  }
}

// Root opens any file by its mode bits, but cannot write one on a read-only
// mount: the lock file bound read-only in a mount namespace of the run's
// own cannot be opened for the lock, for the check as for the door.
TEST(Check, ALockFileTheDoorCannotOpenIsToldEvenForRoot) {
  if (!HaveTool("unshare")) GTEST_SKIP() << "no unshare";
  LocalBbs bbs;
  bbs.AddNode("NODE1");
  const std::string lock = bbs.root() + "/NODE1/Corvane.lck";
  std::ofstream(lock).close();
  UnderReadOnlyMount(bbs, lock);
  LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
  if (run.exitCode != 0 && Has(run.errors, "mount"))
    GTEST_SKIP() << "no mount namespace: " << run.errors;
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_TRUE(Has(run.output, "node: cannot be locked\n")) << run.output;
  EXPECT_EQ(run.errors, "cannot open the node lock " + lock +
                            ": Read-only file system: a door started now would end with exit "
                            "code 78\n");
}

// Root may write anywhere by mode bits, but not into a read-only mount: the
// upload list's folder is bound read-only in a mount namespace of the run's
// own, so the denial is real for the check as it would be for the door.
TEST(Check, AFolderThatCannotBeWrittenIsToldEvenForRoot) {
  if (!HaveTool("unshare")) GTEST_SKIP() << "no unshare";
  LocalBbs bbs;
  bbs.AddNode("NODE1");
  const std::string uploads = bbs.root() + "/UPLOADS";
  UnderReadOnlyMount(bbs, uploads);
  LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
  if (run.exitCode != 0 && Has(run.errors, "mount"))
    GTEST_SKIP() << "no mount namespace: " << run.errors;
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_TRUE(Has(run.output, "UploadListDir: C:\\UPLOADS is " + uploads +
                                  ", there, can be read: yes, can be written: no\n"))
      << run.output;
  EXPECT_EQ(run.errors, "UploadListDir C:\\UPLOADS (" + uploads +
                            ") cannot be written\nupload list C:\\UPLOADS\\Sffiles.bbs (" +
                            uploads +
                            "/Sffiles.bbs) cannot be written: a credited upload would end with "
                            "Runtime error 5\n");
}

// A file the session appends to that the door's user cannot write (made
// read-only by a mount of its own, which holds even for root) is told by
// its name, though its folder can be written.
TEST(Check, AFileTheSessionAppendsToThatCannotBeWrittenIsToldByName) {
  if (!HaveTool("unshare")) GTEST_SKIP() << "no unshare";
  struct Case {
    const char* file;
    std::string told;  // ROOT standing for the tree
  };
  const Case cases[] = {
      {"UPLOADS/Sffiles.bbs",
       "upload list C:\\UPLOADS\\Sffiles.bbs (ROOT/UPLOADS/Sffiles.bbs) cannot be written: a "
       "credited upload would end with Runtime error 5"},
      {"BBS/Callers.log",
       "caller log C:\\BBS\\Callers.log (ROOT/BBS/Callers.log) cannot be written: the session "
       "would end with Runtime error 5"},
      {"BBS/Heysysop.log",
       "sysop's upload log C:\\BBS\\Heysysop.log (ROOT/BBS/Heysysop.log) cannot be written: an "
       "upload for the sysop only would end with Runtime error 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LocalBbs bbs;
    bbs.AddNode("NODE1");
    UnderReadOnlyMount(bbs, bbs.root() + "/" + c.file);
    LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
    if (run.exitCode != 0 && Has(run.errors, "mount"))
      GTEST_SKIP() << "no mount namespace: " << run.errors;
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    std::string told = c.told;
    while (told.find("ROOT") != std::string::npos) told.replace(told.find("ROOT"), 4, bbs.root());
    EXPECT_EQ(run.errors, told + "\n");
  }
}

}  // namespace

namespace {

// The kind Machine.cfg names is the one read; its caller is the one shown.
TEST(Check, TheDropFileMachineCfgNamesIsTheOneRead) {
  LocalBbs bbs;
  bbs.AddNode("NODE1", "drop file = DOOR32.SYS\ndaily downloads = 5\n");
  // Without this file the caller's details can only come from the other one.
  fs::remove(bbs.root() + "/NODE1/SFDOORS.DAT");
  // Written in lower case though Machine.cfg names it in capitals, so the check must find it in
  // any case and show the name as it is on disk. The sixth line is the caller's name and the ninth
  // the 45 minutes left; the 5 downloads a day expected below come from Machine.cfg.
  bbs.Write("NODE1/door32.sys", DosLines({"0", "0", "38400", "Host BBS 1.0", "7", "ANN CALLER",
                                          "Annie", "20", "45", "1", "1"}));
  LocalBbs::Run run = bbs.RunIn("NODE1", {"--check"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const std::string& item : {
           "door information file: DOOR32.SYS (chosen by Machine.cfg line 2): " + bbs.root() +
               "/NODE1/door32.sys\n",
           std::string("Machine.cfg drop file: DOOR32.SYS (Machine.cfg line 2)\n"),
           std::string("caller UserName: ANN CALLER\n"),
           std::string("caller MinutesLeft: 45\n"),
           std::string("caller DlPerDay: 5\n"),
       }) {
    EXPECT_TRUE(Has(run.output, item)) << item << "\n" << run.output;
  }
}

}  // namespace
