#include "runtime/Ending.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/hardware/UartRegisters.h"
#include "runtime/RunTimeError.h"
#include "serial/ComPort.h"
#include "support/Scenario.h"

namespace {

void OpenTheCallersPort() {
  PlatformStart();
  ComInit();
  ModemLineInit();
  ComOpen(1, 2400, 0, 8, 1, 4096, 4096);
}

void WriteCreditsBack() {
  ConsoleWrite("credits written back");
  ConsoleLineEnd();
}

// An ending that neither closed the caller's port nor settled what the door
// owes: the way out does both.
void EndWithThePortOpenAndADutyOwed() {
  OpenTheCallersPort();
  SetEndingDuty(WriteCreditsBack);
  EndDoor(0);
}

TEST(EndDoor, GivesBackAnOpenPortKeepingTheCallAndSettlesTheDuty) {
  ScenarioResult result = RunInEmptyDoor(EndWithThePortOpenAndADutyOwed);
  EXPECT_TRUE(EndedWith(result, 0, "credits written back\r\n"));
  ASSERT_GE(result.mcr.size(), 2u);
  EXPECT_EQ(result.mcr.front() & UART_MCR_OUT2, UART_MCR_OUT2);  // opened
  EXPECT_EQ(result.mcr.back() & UART_MCR_OUT2, 0);               // released
  EXPECT_EQ(result.mcr.back() & UART_MCR_DTR, UART_MCR_DTR);     // the caller stays on the line
}

// The duty's own write fails: that run-time error ends the door from inside
// the duty, and must not come back into it.
void FailToWriteCreditsBack() {
  ConsoleWrite("writing the credits back");
  ConsoleLineEnd();
  RunTimeErrorAt(5, "WriteDoorInfo", "SFDOORS.DAT");
}

void EndWithAFailingDuty() {
  OpenTheCallersPort();
  SetEndingDuty(FailToWriteCreditsBack);
  EndDoor(0);
}

TEST(EndDoor, ADutyThatFailsEndsWithItsErrorAndRunsOnce) {
  ScenarioResult result = RunInEmptyDoor(EndWithAFailingDuty);
  EXPECT_TRUE(EndedWith(result, 5, "Runtime error 5 at WriteDoorInfo (SFDOORS.DAT).\r\n"));
  const std::string line = "writing the credits back";
  const std::size_t first = result.local.find(line);
  ASSERT_NE(first, std::string::npos) << result.local;
  EXPECT_EQ(result.local.find(line, first + 1), std::string::npos) << result.local;
  ASSERT_FALSE(result.mcr.empty());
  EXPECT_EQ(result.mcr.back() & (UART_MCR_OUT2 | UART_MCR_DTR),
            UART_MCR_DTR);  // given back, the call kept
}

}  // namespace
