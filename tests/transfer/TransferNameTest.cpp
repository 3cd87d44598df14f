#include "transfer/TransferName.h"

#include <gtest/gtest.h>

#include <string>

#include "handover/Startup.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/SessionState.h"
#include "support/Callers.h"
#include "support/DoorScenario.h"
#include "support/DosText.h"
#include "terminal/Output.h"
#include "transfer/AutoLogOff.h"

namespace {

constexpr int kLightRed = 12;

[[noreturn]] void AutoLogOffQuestionEntry() {
  StartSession();
  AskAutoLogOff();
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
}

// Every text of the transfer names what the caller will use: Bimodem by
// default, byte for byte as always, ZMODEM under the mode, in the same
// columns and colours.
TEST(TransferNameTest, TransferTextsNameTheProtocolOfTheMode) {
  struct Case {
    const char* machine;  // DOOR/Machine.cfg, none when empty
    const char* menuRow;  // the main menu's B row from its "<"
    const char* name;
  };
  const Case cases[] = {
      {"", "<B>.............Begin Bimodem Transfer!", "Bimodem"},
      {"transfer = zmodem\n", "<B>..............Begin ZMODEM Transfer!", "ZMODEM"},
  };
  for (const Case& c : cases) {
    Scenario menus = DoorScenario();
    if (*c.machine) menus.files["DOOR/Machine.cfg"] = c.machine;
    Type(menus, "\rLRQ");
    const ScenarioResult result = RunScenario(menus);
    ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.failure << result.errors;
    const std::string page = PageWith(CallerPages(result), "List Available Files!");
    const std::vector<std::string> rows = CallerRows(page);
    const int row = RowWith(rows, "<B>");
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(rows[row].find(c.menuRow), 19u) << c.name;
    EXPECT_EQ(rows[row].find('\xBA', 40), 66u) << c.name << ": the inner box's right edge";
    const std::size_t begin = rows[row].find("Begin");
    EXPECT_EQ(CallerColorAt(page, row, static_cast<int>(begin)), kLightRed) << c.name;
    EXPECT_NE(result.local.find(c.menuRow), std::string::npos) << c.name;

    const std::string start =
        std::string("              Start ") + c.name + " Transfer from the CorVane Main Menu !";
    EXPECT_NE(result.caller.find(PadRight(start, 80).View()), std::string::npos) << c.name;

    Scenario question = DoorScenario();
    if (*c.machine) question.files["DOOR/Machine.cfg"] = c.machine;
    Type(question, "N");
    const ScenarioResult asked = RunScenario(question, AutoLogOffQuestionEntry);
    const std::string note = std::string(" ") + c.name + " Transfer the Automatic Log Off ";
    EXPECT_NE(asked.caller.find(PadRight(note + "is inoperative, Instead you will", 80).View()),
              std::string::npos)
        << c.name;
    EXPECT_NE(asked.local.find(note + "in inoperative, Instead you will"), std::string::npos)
        << c.name;

    // Twenty downloads against five uploads at ratio 3 end the door at start.
    Scenario ratio = DoorScenario();
    if (*c.machine) ratio.files["DOOR/Machine.cfg"] = c.machine;
    ratio.files["DOOR/SFDOORS.DAT"] = DosLines(Changed(kRigCaller, {{13, "20"}}));
    Type(ratio, "\r\r");
    const ScenarioResult expired = RunScenario(ratio);
    const std::string privilege =
        std::string("Your privilege to use Corvane and ") + c.name + " has Expired,";
    EXPECT_NE(expired.caller.find(PadRight(privilege, 80).View()), std::string::npos) << c.name;
  }
}

}  // namespace
