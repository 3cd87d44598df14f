/*
 * Checks how an uploaded file is written to the file list and to the two sysop logs. The first
 * tests build a TransferFileInfo by hand and compare the formatted fields, lines and blocks; the
 * later ones run whole transfers and read the files left on disk. FormatEntryFields has to run
 * before a line or block is built, and a description that begins with a backslash sends the upload
 * to the logs instead of the list.
 */
#include "transfer/FileList.h"

#include <gtest/gtest.h>
#include <string>
#include "support/TransferScenario.h"

namespace {

// A file as the directory search found it, with its description as the
// transfer program recorded it (40 characters, trailing blanks kept).
TransferFileInfo FoundFile(std::string_view name, int32_t size, int16_t year, int16_t month,
                           int16_t day, std::string description) {
  TransferFileInfo info;
  info.FoundName = name;
  info.FileSize = size;
  info.FileYear = year;
  info.FileMonth = month;
  info.FileDay = day;
  // Called once the name, size and date are in place. FormatEntryFields is left to the tests,
  // which call it before they look at the columns.
  SetFileTexts(info);
  // Pads a short description to 40 characters and would cut a longer one to the same length.
  description.resize(40, ' ');
  info.Description = description;
  return info;
}

// The text has 23 characters, and 17 blanks bring it to the full 40.
const std::string kSpaceGame = "Space game with sources" + std::string(17, ' ');

TEST(FileListTest, GameZipBecomesItsFileListLine) {
  TransferFileInfo info = FoundFile("GAME.ZIP", 1234, 94, 3, 7, "Space game with sources");
  FormatEntryFields(info);
  EXPECT_EQ(std::string(FileListEntryLine(info)),
            "GAME.ZIP    "
            "  "
            "  1,234"
            "  "
            "03-07-94"
            "  " +
                kSpaceGame);
}

TEST(FileListTest, SizeFieldKeepsEveryDigit) {
  struct Case {
    int32_t size;
    const char* text;
  };
  // Below a million the field is seven wide and the comma is always there, even for 5, which
  // becomes "   ,  5". From 1,000,000 on the digits stand without a comma, and from 10,000,000 on
  // the field grows past seven instead of losing digits.
  const Case cases[] = {
      {5, "   ,  5"},         {123, "   ,123"},
      {1000, "  1,000"},      {12345, " 12,345"},
      {123456, "123,456"},    {999999, "999,999"},
      {1000000, "1000000"},   {9999999, "9999999"},
      {10000000, "10000000"}, {2147483647, "2147483647"},
  };
  for (const Case& c : cases) {
    TransferFileInfo info = FoundFile("A.ZIP", c.size, 94, 3, 7, "");
    FormatEntryFields(info);
    EXPECT_EQ(std::string(info.SizeText), c.text) << c.size;
  }
}

TEST(FileListTest, WideSizeMovesTheLaterColumnsRight) {
  // Eight digits are one more than the size column holds, so the date and the description each
  // start one column later.
  TransferFileInfo info = FoundFile("BIG.ARJ", 12345678, 99, 12, 31, "Big one");
  FormatEntryFields(info);
  EXPECT_EQ(std::string(FileListEntryLine(info)),
            "BIG.ARJ     "
            "  "
            "12345678"
            "  "
            "12-31-99"
            "  "
            "Big one" +
                std::string(33, ' '));
}

TEST(FileListTest, YearOfTheTwoThousandsHasNoLeadingZero) {
  // The year is passed as 5 for 2005, just as 94 stands for 1994.
  TransferFileInfo info = FoundFile("NEW.ZIP", 5, 5, 11, 2, "x");
  FormatEntryFields(info);
  EXPECT_EQ(std::string(info.YearText), "5");
  // The one-digit year makes the date seven characters instead of eight. The columns before the
  // description are therefore 12 + 2 + 7 + 2 + 7 + 2 = 32 wide.
  EXPECT_EQ(std::string(FileListEntryLine(info)).substr(0, 32),
            "NEW.ZIP     "
            "  "
            "   ,  5"
            "  "
            "11-02-5"
            "  ");
}

// The blocks of GAME.ZIP uploaded for the sysop alone, in each of the two logs.
const std::string kSysopOnlyDescription = "\\Space game with sources" + std::string(16, ' ');
// Indented four columns deeper than the Heysysop.log block. The closing line also places its
// underscores differently, so neither text can be made from the other by changing the indent. The
// backslash stays visible in both.
const std::string kSysopBlockForCallersLog =
    "  \r\n"
    "        >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n"
    "            GAME.ZIP       1,234 03-07-94\r\n"
    "            " +
    kSysopOnlyDescription +
    "\r\n"
    "        >>>>>_________ USING CORVANE ______<<<<<\r\n"
    "  \r\n";
const std::string kSysopBlockForHeysysopLog =
    "  \r\n"
    "    >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n"
    "        GAME.ZIP       1,234 03-07-94\r\n"
    "        " +
    kSysopOnlyDescription +
    "\r\n"
    "    >>>>>_______ USING CORVANE ________<<<<<\r\n"
    "  \r\n";

TEST(FileListTest, SysopOnlyBlocksForCallersLogAndHeysysopLog) {
  TransferFileInfo info = FoundFile("GAME.ZIP", 1234, 94, 3, 7, "\\Space game with sources");
  FormatEntryFields(info);
  // The flag picks the form: true for Callers.log, false for Heysysop.log.
  EXPECT_EQ(std::string(SysopBlock(info, true)), kSysopBlockForCallersLog);
  EXPECT_EQ(std::string(SysopBlock(info, false)), kSysopBlockForHeysysopLog);
}

// The door at work: the transfer log of a run, the files on disk, the lists
// and logs as the pass leaves them.
using namespace transfer_scenario;

TEST(FileListTest, UploadsAreAppendedToTheUploadDirectorysList) {
  BbsSetup setup;
  // The two records are joined into one element of logs, so a single transfer log names both
  // files.
  setup.logs = {Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ', "Space game with sources") +
                Record('R', "C:\\UPLOAD\\NEW.ZIP", ' ', "Five bytes from 2005")};
  // The dates come from the files on disk, not from the records. The 2005 file shows up in the
  // list with the year 5.
  ScenarioResult result =
      RunTransfers(setup, {{"UPLOAD/GAME.ZIP", std::string(1234, 'g'), 1994, 3, 7},
                           {"UPLOAD/NEW.ZIP", "12345", 2005, 11, 2}});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"),
            kFileListHead + "GAME.ZIP        1,234  03-07-94  " + kSpaceGame +
                "\r\n"
                "NEW.ZIP          ,  5  11-02-5  Five bytes from 2005" +
                std::string(20, ' ') + "\r\n");
}

TEST(FileListTest, SysopOnlyUploadWritesBothBlocksAndNoListLine) {
  BbsSetup setup;  // the transfer events are off: the block is written all the same
  setup.logs = {Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ', "\\Space game with sources")};
  ScenarioResult result =
      RunTransfers(setup, {{"UPLOAD/GAME.ZIP", std::string(1234, 'g'), 1994, 3, 7}});
  EXPECT_EQ(result.exitCode, 0);
  // The list keeps nothing but its old head, so the sysop-only upload stays hidden from callers
  // who read it.
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"), kFileListHead);
  EXPECT_EQ(result.File("BBS/Callers.log"), kCallersHead + kSysopBlockForCallersLog);
  EXPECT_EQ(result.File("BBS/Heysysop.log"), kSysopBlockForHeysysopLog);
}

// A new BBS has none of the logs yet: the first upload of each kind starts
// them, and the transfer is credited as usual.
TEST(FileListTest, MissingListsAndLogsAreCreatedWithTheirLines) {
  BbsSetup setup;
  setup.fileList = false;
  setup.sysopLogs = false;
  // Turned on so that the ordinary upload leaves its success line in Callers.log as well.
  setup.logTransfers = true;
  setup.logs = {Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ', "Space game with sources") +
                Record('R', "C:\\UPLOAD\\NOTE.TXT", ' ', "\\For the sysop only")};
  // Neither file is given a date here; the expected lines rely on both being dated 03-07-94.
  ScenarioResult result = RunTransfers(setup, {{"UPLOAD/GAME.ZIP", std::string(1234, 'g')},
                                               {"UPLOAD/NOTE.TXT", std::string(10, 'n')}});
  EXPECT_EQ(result.exitCode, 0) << result.local;
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"),
            "GAME.ZIP        1,234  03-07-94  " + kSpaceGame + "\r\n");
  const std::string callers = result.File("BBS/Callers.log");
  // rfind with position 0 matches at the very start only, so the new log must open with the line
  // for GAME.ZIP. The sysop-only block for NOTE.TXT is looked for anywhere in it.
  EXPECT_EQ(
      callers.rfind("        GAME.ZIP     was successfully uploaded using Corvane\r\n  \r\n", 0),
      0u)
      << callers;
  EXPECT_NE(callers.find("            NOTE.TXT        , 10 03-07-94\r\n"), std::string::npos)
      << callers;
  EXPECT_EQ(result.File("BBS/Heysysop.log")
                .rfind("  \r\n    >>>>> FILE UPLOADED FOR SYSOP ONLY <<<<<\r\n", 0),
            0u);
  EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 12), "12");
}

}  // namespace
