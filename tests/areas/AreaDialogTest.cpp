#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/DoorScenario.h"

namespace {

const std::string kOutOfRange = "Sorry, But that is not a valid Area.";
const std::string kListPause = "> to continue the listing !";

std::string AreaName(int n) {
  char name[24];
  std::snprintf(name, sizeof name, "Area %02d", n);
  return name;
}

// count areas, all open to the caller, and the last line that is never offered.
std::string AreaTable(int count) {
  std::string table;
  for (int i = 1; i <= count; ++i) table += AreaLine("C:\\FILES\\A", AreaName(i), 0);
  return table + AreaLine("C:\\FILES\\A", "Never offered", 0);
}

ScenarioResult RunDialogue(const std::string& table, const std::string& keys) {
  DoorOptions options;
  options.areaTable = table;
  return RunDoor("\rL" + keys + "RQ", options);
}

// The name on the last area line of the local screen, without its trailing
// blanks: the area the caller ends in.
std::string FinalArea(const ScenarioResult& result) {
  const std::string label = "Current File Area is ";
  const std::size_t at = result.local.rfind(label);
  if (at == std::string::npos) return "";
  std::string name =
      result.local.substr(at + label.size(), result.local.find("\r\n", at) - at - label.size());
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

TEST(AreaDialogTest, AreaListShowsTwoAreasALineAndHidesWhatTheCallerMayNotUse) {
  const ScenarioResult result = RunDialogue("", "C1\r");
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_NE(result.caller.find("Test BBS\x1B[1;33m File Catagories !"), std::string::npos);
  struct Side {
    const char* what;
    std::vector<std::string> rows;  // the area list's page
    std::string start;              // how its first row starts
    std::string first, second;      // its two rows
  };
  const Side sides[] = {
      {"caller", CallerRows(PageWith(CallerPages(result), "File Catagories !")), "  1  Games",
       "  1  Games" + Blanks(30) + "2  Utilities" + Blanks(28), "  3  Not Available" + Blanks(62)},
      {"local", LocalRows(PageWith(LocalPages(result), "File Catagories !")), "   1 Games",
       "   1 Games" + Blanks(30) + " 2 Utilities" + Blanks(28), "   3 Not Available" + Blanks(62)},
  };
  for (const Side& side : sides) {
    const int first = RowWith(side.rows, side.start);
    ASSERT_GE(first, 0) << side.what;
    EXPECT_EQ(side.rows[first], side.first) << side.what;
    EXPECT_EQ(side.rows[first + 1], side.second) << side.what;
  }
  EXPECT_EQ(result.caller.find("Sysop Only"), std::string::npos);
  EXPECT_EQ(result.caller.find("Never offered"), std::string::npos);
}

TEST(AreaDialogTest, WithNoAreasEveryNumberIsOutOfRangeAndZeroChangesNothing) {
  // An empty entry, then 1 (out of range) on the list, then 0 on the short prompt.
  const ScenarioResult result = RunDialogue(AreaLine("C:\\FILES\\B", "Only area", 0), "C\r1\r0\r");
  ASSERT_EQ(result.exitCode, 0);
  const std::size_t heading = result.caller.find("File Catagories !");
  const std::size_t current =
      result.caller.find("Current file area is \x1B[1;35mOnly area", heading);
  ASSERT_NE(current, std::string::npos);
  EXPECT_EQ(result.caller.substr(heading, current - heading).find("1 "), std::string::npos)
      << "no area is listed";
  EXPECT_NE(result.caller.find("Invalid Area, Try Again.." + Blanks(55)), std::string::npos);
  EXPECT_EQ(Count(result.caller, kOutOfRange), 1);
  EXPECT_EQ(Count(result.local, "Sorry, But that is not a vaild Area."), 1);
  EXPECT_EQ(Count(result.caller, "CorVane Change File Area"),
            2);  // after the empty entry and after 1
  EXPECT_EQ(FinalArea(result), "Only area");
  EXPECT_EQ(result.caller.find("You do not have enough Security"), std::string::npos);
}

TEST(AreaDialogTest, NumberZeroKeepsTheAreaChosenBefore) {
  const ScenarioResult result = RunDialogue("", "C2\rC0\r");
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(Count(result.caller, kOutOfRange), 0);
  EXPECT_EQ(FinalArea(result), "Utilities");
}

TEST(AreaDialogTest, LongListsPauseBeforeArea41AndEvery23AreasAfter) {
  const struct {
    int areas;
    int pauses;
  } cases[] = {{45, 1}, {70, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.areas);
    const ScenarioResult result =
        RunDialogue(AreaTable(c.areas), "C" + std::string(c.pauses, '\r') + "5\r");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(Count(result.caller, kListPause), c.pauses);
    EXPECT_EQ(Count(result.local, kListPause), c.pauses);
    const int before[] = {41, 64};
    for (int i = 0; i < c.pauses; ++i) {
      const std::size_t pause =
          result.caller.find(kListPause, result.caller.find(AreaName(before[i] - 1)));
      EXPECT_LT(result.caller.find(AreaName(before[i] - 1)), pause);
      EXPECT_GT(result.caller.find(AreaName(before[i])), pause);
    }
    EXPECT_NE(result.caller.find(AreaName(c.areas)), std::string::npos);
    EXPECT_EQ(FinalArea(result), AreaName(5));
  }
}

TEST(AreaDialogTest, ThirdDigitIsRefusedAndBackspaceTakesTheLastDigitBack) {
  // Delete (127) is the Backspace key of most terminals and acts as one.
  for (const char* backspace : {"\b", "\x7f"}) {
    const ScenarioResult result = RunDialogue("", std::string("C213") + backspace + "\r");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.caller.find("21\x07\x08"), std::string::npos)
        << "two digits echoed, a bell, a backspace";
    EXPECT_NE(result.local.find("21\x08"), std::string::npos);
    EXPECT_EQ(result.local.find("213"), std::string::npos);
    EXPECT_EQ(FinalArea(result), "Utilities");
  }
}

TEST(AreaDialogTest, OutOfRangeNumberLeadsToTheShortPromptAndBothScreensCloseLatestFirst) {
  const ScenarioResult result = RunDialogue(AreaTable(9), "C12\r3\r");
  ASSERT_EQ(result.exitCode, 0);
  const std::size_t refused = result.caller.find(kOutOfRange + Blanks(44));
  ASSERT_NE(refused, std::string::npos);
  const std::size_t prompt = result.caller.find("CorVane Change File Area", refused);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(result.local.find("Sorry, But that is not a vaild Area." + Blanks(44)),
            std::string::npos);
  // The end of the selection, then the short prompt's closing line, then the list's.
  const std::string closing = Blanks(80) + "\r" + "\n\r" + Blanks(43) + "\r";
  EXPECT_NE(result.caller.find(closing, prompt), std::string::npos);
  EXPECT_EQ(FinalArea(result), AreaName(3));
  EXPECT_EQ(Count(result.caller, "CorVane Change File Area"), 1);
}

TEST(AreaDialogTest, EveryScreenOfALongDialogueGetsItsClosingLine) {
  // The list, 4100 empty entries each followed by the short prompt, "?" for
  // the list again, and a valid number.
  const ScenarioResult result = RunDialogue("", "C" + std::string(4100, '\r') + "?2\r");
  ASSERT_EQ(result.exitCode, 0);
  // The end of the selection: the chosen line's mark, then 80 blanks and CR.
  const std::string end = Blanks(80) + "\r";
  const std::size_t chosen = result.caller.find("\x1B[1;35m\r", result.caller.rfind("2\n\r"));
  ASSERT_NE(chosen, std::string::npos);
  std::size_t at = result.caller.find(end, chosen) + end.size();
  int prompts = 0, lists = 0;
  for (;;) {
    if (result.caller.compare(at, 2, "\n\r") == 0) {
      ++prompts;
      at += 2;
    } else if (result.caller.compare(at, 44, Blanks(43) + "\r") == 0) {
      ++lists;
      at += 44;
    } else {
      break;
    }
  }
  EXPECT_EQ(prompts, 4100);
  EXPECT_EQ(lists, 2);
  EXPECT_EQ(FinalArea(result), "Utilities");
}

TEST(AreaDialogTest, AreaAboveTheCallersLevelIsRefusedByNameAndWaitsForEnter) {
  const ScenarioResult result = RunDialogue("", "C3\r\r");
  ASSERT_EQ(result.exitCode, 0);
  const std::size_t sorry = result.caller.find(
      "Sorry \x1B[1;37mJohn\x1B[1;35m, You do not have enough Security for the area.");
  ASSERT_NE(sorry, std::string::npos);
  EXPECT_NE(result.local.find("Sorry John, You do not have enough Security for this area."),
            std::string::npos);
  const std::size_t enter = result.caller.find("Press,", sorry);
  ASSERT_NE(enter, std::string::npos);
  EXPECT_LT(enter, result.caller.find("CorVane Mini File Menu", sorry));
  EXPECT_EQ(FinalArea(result), "Games");
}

TEST(AreaDialogTest, AreaAtTheCallersLevelIsTaken) {
  // Utilities asks for security 20, the caller's own level.
  const ScenarioResult result = RunDialogue("", "C2\rS\r");
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.caller.find("You do not have enough Security"), std::string::npos);
  EXPECT_NE(result.caller.find("UTIL.ZIP"), std::string::npos) << "the listing reads the new area";
}

}  // namespace
