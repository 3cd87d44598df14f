#include "platform/dos/DosPath.h"

#include "platform/dos/DosDrivesRig.h"

namespace {

class DosPathTest : public DosDrivesRig {
 protected:
  void SetUp() override {
    DosDrivesRig::SetUp();
    Spill(C("DOOR/CORVANE.CFG"), "door\r\n");
    Spill(C("FILES/A/SFFILES.BBS"), "files\r\n");
    Spill(D("LOGS/Callers.log"), "log\r\n");
  }
};

TEST_F(DosPathTest, NamesResolveThroughTheDriveTableIgnoringCaseAndPadding) {
  struct Case {
    const char* dosPath;
    const char* host;
  } cases[] = {
      {"Corvane.cfg", "c/DOOR/CORVANE.CFG"},  // upper case on disk
      {"..\\files\\a\\sffiles.bbs", "c/FILES/A/SFFILES.BBS"},
      {"C:/FILES/A   \\Sffiles.bbs  ", "c/FILES/A/SFFILES.BBS"},  // column-padded parts
      {"\\FILES\\.\\A\\..\\A\\SFFILES.BBS", "c/FILES/A/SFFILES.BBS"},
      {"c:\\files\\a\\New.Txt", "c/FILES/A/New.Txt"},  // a new file keeps the name as written
      {"..\\..\\..\\DOOR\\CORVANE.CFG", "c/DOOR/CORVANE.CFG"},  // ".." stops at the drive's root
      {"D:\\LOGS\\CALLERS.LOG", "d/LOGS/Callers.log"},
      {"d:logs/callers.log", "d/LOGS/Callers.log"},  // D's current directory is its root
      {"C:\\NODIR\\FILE.TXT", "error 3"},
      {"\\DOOR\\CORVANE.CFG\\X", "error 3"},  // a file is no directory
      {"Q:\\FILE.TXT", "error 15"},
      {"1:FILE.TXT", "error 15"},
      {"", "error 3"},
      {"C:\\", "error 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolved(c.dosPath), c.host) << c.dosPath;
}

TEST_F(DosPathTest, EveryDriveKeepsItsOwnCurrentDirectory) {
  EXPECT_EQ(DosCurrentDrive(), 'C');
  EXPECT_EQ(DosChangeDir("d:\\logs  "), kDosOk);  // a leading drive changes the drive too
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(Resolved("callers.log"), "d/LOGS/Callers.log");
  EXPECT_EQ(Resolved("C:Corvane.cfg"), "c/DOOR/CORVANE.CFG");  // C still in DOOR
  EXPECT_EQ(DosChangeDir("C:..\\files\\A"), kDosOk);
  EXPECT_EQ(Resolved("x"), "c/FILES/A/x");  // the directory as it is on disk
  EXPECT_EQ(DosChangeDir("D:"), kDosOk);    // the drive alone
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(Resolved("x"), "d/LOGS/x");
  EXPECT_EQ(DosChangeDrive('c'), kDosOk);
  EXPECT_EQ(Resolved("x"), "c/FILES/A/x");
  EXPECT_EQ(DosChangeDir("\\"), kDosOk);
  EXPECT_EQ(Resolved("x"), "c/x");
}

TEST_F(DosPathTest, AFailedChangeLeavesDriveAndDirectoryAsTheyWere) {
  struct Case {
    const char* dosPath;
    int error;
  } cases[] = {
      {"C:\\NODIR", kDosPathNotFound},
      {"\\DOOR\\CORVANE.CFG", kDosPathNotFound},
      {"", kDosPathNotFound},
      {"Q:\\", kDosInvalidDrive},
      {"D:\\LOGS\\NONE", kDosPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosChangeDir(c.dosPath), c.error) << c.dosPath;
    EXPECT_EQ(DosCurrentDrive(), 'C');
    EXPECT_EQ(Resolved("x"), "c/DOOR/x");
    EXPECT_EQ(Resolved("D:x"), "d/x");
  }
  EXPECT_EQ(DosChangeDrive('Q'), kDosInvalidDrive);
  EXPECT_EQ(DosChangeDrive('?'), kDosInvalidDrive);
  EXPECT_EQ(DosCurrentDrive(), 'C');
}

TEST_F(DosPathTest, TheStartDirectoryChoosesTheCurrentDrive) {
  // On drive C: C is current, in the start directory.
  StartIn(C("FILES/A"));
  EXPECT_EQ(DosCurrentDrive(), 'C');
  EXPECT_EQ(Resolved("x"), "c/FILES/A/x");
  // Only on D: D is current, in the start directory; C stays at its root.
  StartIn(D("LOGS"));
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(Resolved("x"), "d/LOGS/x");
  EXPECT_EQ(Resolved("C:x"), "c/x");
  // C holding everything wins over a deeper drive.
  fs::current_path(D("LOGS"));
  MachineConfig config;
  config.drives = {{'C', "/"}, {'D', D("").string()}};
  std::string error;
  ASSERT_TRUE(DosFilesInit(config, &error)) << error;
  EXPECT_EQ(DosCurrentDrive(), 'C');
  EXPECT_EQ(Resolved("x"), "d/LOGS/x");
  EXPECT_EQ(Resolved("D:x"), "d/x");
}

TEST_F(DosPathTest, AMachineThatCannotNameItsStartDirectoryOrADriveDoesNotStart) {
  fs::create_directories(root_ / "elsewhere");
  fs::current_path(root_ / "elsewhere");
  std::string error;
  EXPECT_FALSE(DosFilesInit(Drives(), &error));
  EXPECT_NE(error.find("elsewhere"), std::string::npos) << error;
  EXPECT_NE(error.find("no drive"), std::string::npos) << error;

  MachineConfig config = Drives();
  config.drives.push_back({'E', (root_ / "missing").string(), 4});
  error.clear();
  EXPECT_FALSE(DosFilesInit(config, &error));
  EXPECT_EQ(error,
            "Machine.cfg line 4: drive E: " + (root_ / "missing").string() + " is not a directory");
}

TEST_F(DosPathTest, DriveCStandsForTheRootWhenTheTableLeavesItOut) {
  MachineConfig config;
  config.drives = {{'D', D("").string()}};
  std::string error;
  ASSERT_TRUE(DosFilesInit(config, &error)) << error;
  EXPECT_EQ(DosCurrentDrive(), 'C');
  EXPECT_EQ(Resolved("Corvane.cfg"), "c/DOOR/CORVANE.CFG");
  EXPECT_EQ(Resolved("D:\\LOGS\\callers.log"), "d/LOGS/Callers.log");
}

}  // namespace
