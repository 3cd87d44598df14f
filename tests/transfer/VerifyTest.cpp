/*
 * Follows uploads and downloads through the credit step: finding the file, judging or asking for a
 * description, and writing the list and log entries. UploadGame records one upload of GAME.ZIP and
 * plays the caller's keys, UploadDescribedAs narrows that to a blank recorded description, and
 * ListedDescription reads back what reached the upload list. The text " is inadequate." comes with
 * a request for a description, so its count tells how often the caller was asked.
 * TitleCaseDescription is tested directly, without a session.
 */
#include "transfer/Verify.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include "support/TransferScenario.h"

namespace {

TEST(VerifyTest, TitleCaseOfDescriptions) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A letter is raised at the start or after a single blank and otherwise lowered, so the r after
  // the hyphen stays small. A leading backslash takes the first position, which leaves the f after
  // it lower case.
  const Case cases[] = {
      {"new GAME for dos", "New Game For Dos"},
      {"mY  fiLE", "My  file"},                  // two blanks keep the next word lower case
      {"\\for SYSOP eyes", "\\for Sysop Eyes"},  // a backslash first is kept as it is
      {"2ND-rate v1.0 TOOLS", "2nd-rate V1.0 Tools"},
  };
  for (const Case& c : cases) {
    TransferFileInfo info;
    info.Description = c.in;
    TitleCaseDescription(info);
    EXPECT_EQ(std::string(info.Description), c.out) << c.in;
  }
}

using namespace transfer_scenario;

const DatedFile kGame{"UPLOAD/GAME.ZIP", std::string(1234, 'g')};

// The description part of the last line of the upload list.
std::string ListedDescription(const ScenarioResult& result) {
  const std::string list = result.File("UPLOAD/Sffiles.bbs");
  // The list ends in CR LF and LineOf counts from 1, so the number of line ends is also the number
  // of the last line.
  const std::string last = LineOf(list, Count(list, "\r\n"));
  // substr throws when its start lies past the end, so a short line gives an empty string instead.
  return last.size() > 33 ? last.substr(33) : std::string();
}

// GAME.ZIP uploaded with the recorded status and description, the caller
// typing keys when asked for a description.
ScenarioResult UploadGame(BbsSetup setup, char status, std::string_view description,
                          std::string_view keys = "") {
  setup.logs = {Record('R', "C:\\UPLOAD\\GAME.ZIP", status, description)};
  return RunTransfers(setup, {kGame}, Typed(keys));
}

// An upload recorded with a blank description, the caller typing one.
ScenarioResult UploadDescribedAs(std::string_view keys) { return UploadGame({}, ' ', "", keys); }

TEST(VerifyTest, BlankRecordedDescriptionIsAskedFor) {
  ScenarioResult result = UploadDescribedAs("A fine game\r");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Count(result.caller, " is inadequate."), 1);
  EXPECT_EQ(Count(result.caller, "   File Description Recieved."), 1);
  EXPECT_EQ(ListedDescription(result), "A fine game");
}

TEST(VerifyTest, RecordedDescriptionIsKeptWithItsBlanksAndTitleCased) {
  BbsSetup setup;
  setup.titleCase = true;
  // Three letters pass here although a typed description needs ten: the minimum is for what the
  // caller types.
  ScenarioResult result = UploadGame(setup, ' ', "abc");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Count(result.caller, " is inadequate."), 0);
  // The list takes 40 characters of the record's 80-byte field, blanks included: 3 letters + 37
  // blanks. A typed description is listed without padding.
  EXPECT_EQ(ListedDescription(result), "Abc" + std::string(37, ' '));
  EXPECT_NE(result.caller.find("JOHN, Thanks for Sending GAME.ZIP"), std::string::npos);
}

TEST(VerifyTest, TypedDescriptionNeedsTenCharacters) {
  struct Case {
    const char* keys;
    int requests;
    const char* listed;
  };
  // The blank record causes the first request and a refused entry one more, so 2 means one
  // refusal. The Backspace and Delete cases land exactly on the minimum: 11 - 1 and 12 - 2 both
  // leave 10.
  const Case cases[] = {
      {"123456789\r1234567890\r", 2, "1234567890"},  // nine are too few
      {"\rabcdefghij\r", 2, "abcdefghij"},           // Enter alone is "~", too short
      {"~abcdefghij\r", 1, "abcdefghij"},            // a tilde first is the empty entry
      {"\babcdefghij\r", 1, "abcdefghij"},           // Backspace on nothing typed
      {"abcdefghijk\b\r", 1, "abcdefghij"},          // Backspace takes the last key back
      {"abcdefghijkl\x7f\x7f\r", 1, "abcdefghij"},   // so does Delete, as Backspace
      {"0123456789012345678901234567890123456789XYZ\r", 1,
       "0123456789012345678901234567890123456789"},  // past 40 echoed, not kept
  };
  for (const Case& c : cases) {
    ScenarioResult result = UploadDescribedAs(c.keys);
    EXPECT_EQ(result.exitCode, 0) << c.keys;
    EXPECT_EQ(Count(result.caller, " is inadequate."), c.requests) << c.keys;
    EXPECT_EQ(Count(result.caller, "   File Description Recieved."), 1) << c.keys;
    EXPECT_EQ(ListedDescription(result), c.listed) << c.keys;
  }
}

TEST(VerifyTest, BackspaceOnAnEmptyEntryRingsTheCallersBell) {
  ScenarioResult result = UploadDescribedAs("\b\babcdefghij\r");
  // The untouched "~" rings; the buffer is then empty, so the second does not.
  EXPECT_EQ(Count(result.caller, "\x07\x08"), 1);
  // Both keys echo a backspace, one after the bell and one by itself.
  EXPECT_EQ(Count(result.caller, "\x08"), 2);
  EXPECT_EQ(ListedDescription(result), "abcdefghij");
}

TEST(VerifyTest, AbortedSysopUploadShowsTheAlertButCreditsNothing) {
  BbsSetup setup;
  setup.logTransfers = true;
  // The leading backslash calls for the sysop alert and 'A' marks the transfer aborted. The abort
  // wins: the file stays out of the list, Heysysop.log and the upload counts, and just the caller
  // log gets a line.
  ScenarioResult result = UploadGame(setup, 'A', "\\For your eyes only");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.caller.find(" Sysop will be Alerted on this Upload !"), std::string::npos);
  EXPECT_NE(result.local.find(" Sysop will be alerted on this Upload !"), std::string::npos);
  EXPECT_NE(result.caller.find("  Recieved File GAME.ZIP Aborted."), std::string::npos);
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"), kFileListHead);
  EXPECT_EQ(result.File("BBS/Heysysop.log"), "");
  EXPECT_EQ(result.File("BBS/Callers.log"),
            kCallersHead + "        GAME.ZIP was aborted during uploading using Corvane\r\n");
  EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 12), "10");
  EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 29), "100");
}

TEST(VerifyTest, FileNotOnDiskOrEmptyIsNotCredited) {
  BbsSetup setup;
  setup.logTransfers = true;
  setup.logs = {Record('R', "C:\\UPLOAD\\GONE.ZIP", ' ') +
                Record('S', "C:\\FILES\\EMPTY.ZIP", ' ')};
  ScenarioResult result = RunTransfers(setup, {{"FILES/EMPTY.ZIP", ""}});
  EXPECT_EQ(result.exitCode, 0);
  // The path is shown at the full 79-character width of its record field: 18 characters and 61
  // blanks.
  const std::string gone = "C:\\UPLOAD\\GONE.ZIP" + std::string(79 - 18, ' ');
  EXPECT_NE(result.local.find(gone + " not found, You are not credited for this transfer."),
            std::string::npos);
  EXPECT_NE(result.caller.find(gone + " not found, You are not credited for the transfer."),
            std::string::npos);
  EXPECT_EQ(Count(result.caller, " not found, You are not credited"), 2);
  // A missing file ends the matter before its description is judged: GONE.ZIP has a blank one, yet
  // the caller is not asked.
  EXPECT_EQ(Count(result.caller, " is inadequate."), 0);
  EXPECT_EQ(result.File("UPLOAD/Sffiles.bbs"), kFileListHead);
  EXPECT_EQ(result.File("BBS/Callers.log"), kCallersHead);
  EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 12), "10");
  EXPECT_EQ(LineOf(result.File("DOOR/SFDOORS.DAT"), 13), "20");
}

TEST(VerifyTest, ControlBytesFromTheUploaderReachNoFileAndNoScreen) {
  BbsSetup setup;
  setup.logTransfers = true;
  // Control bytes turn into blanks one for one, so BEL and the blank after it make two, while |
  // and ~ stay. The third record names a file that is not on disk, which brings its path into the
  // not-found message.
  setup.logs = {Record('R', "C:\\UPLOAD\\GAME.ZIP", ' ', "Cool\x1b[2Jgame\x07 pack|~") +
                Record('R', "C:\\UPLOAD\\NULS.ZIP", ' ', std::string(80, '\0')) +
                Record('R', "C:\\UPLOAD\\X\x1b[1mY.ZIP", ' ') +
                Record('S', "C:\\FILES\\E\x1bVIL.ZIP", ' ')};
  ScenarioResult result =
      RunTransfers(setup, {kGame, {"UPLOAD/NULS.ZIP", "nuls"}, {"FILES/E\x1bVIL.ZIP", "evil"}},
                   Typed("Typed after NULs\r"));
  EXPECT_EQ(result.exitCode, 0);
  const std::string list = result.File("UPLOAD/Sffiles.bbs");
  const std::string callers = result.File("BBS/Callers.log");
  EXPECT_NE(list.find("Cool [2Jgame  pack|~"), std::string::npos);
  EXPECT_NE(list.find("Typed after NULs"), std::string::npos);  // NULs are blanks: asked for
  EXPECT_NE(callers.find("        E VIL.ZIP was successfully downloaded using Corvane"),
            std::string::npos);
  EXPECT_NE(result.local.find("C:\\UPLOAD\\X [1mY.ZIP"), std::string::npos);
  EXPECT_NE(result.caller.find("  Sent File E VIL.ZIP Verified."), std::string::npos);
  for (const std::string& text : {list, callers, result.local, result.caller}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
  }
  // BEL is checked in the list alone, because the door itself can send BEL to the caller, as the
  // Backspace test shows.
  EXPECT_EQ(list.find('\x07'), std::string::npos);
}

}  // namespace
