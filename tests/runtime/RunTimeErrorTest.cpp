#include "runtime/RunTimeError.h"

#include <gtest/gtest.h>

#include "platform/Process.h"
#include "platform/hardware/UartRegisters.h"
#include "serial/ComPort.h"
#include "support/Scenario.h"

namespace {

// Runs in the scenario's child: a file error while the caller's port is open.
void FailWithThePortOpen() {
  PlatformStart();
  ComInit();
  ModemLineInit();
  ComOpen(1, 2400, 0, 8, 1, 4096, 4096);
  RunTimeErrorAt(5, "WriteAreaPathList", "Corfile.dat");
}

TEST(RunTimeError, ReleasesAnOpenPortKeepingTheCallAndEndsWithTheErrorNumber) {
  ScenarioResult result = RunInEmptyDoor(FailWithThePortOpen);
  EXPECT_TRUE(EndedWith(result, 5, "\r\nRuntime error 5 at WriteAreaPathList (Corfile.dat).\r\n"));
  ASSERT_GE(result.mcr.size(), 2u);
  EXPECT_EQ(result.mcr.front() & UART_MCR_OUT2, UART_MCR_OUT2);  // opened: the IRQ line was in use
  EXPECT_EQ(result.mcr.back() & UART_MCR_OUT2, 0);               // released
  EXPECT_EQ(result.mcr.back() & UART_MCR_DTR, UART_MCR_DTR);     // the caller stays on the line
}

void FailWithoutAWhat() {
  PlatformStart();
  RunTimeErrorAt(203, "ComOpen", "");
}

TEST(RunTimeError, ALocationWithoutAFileNamesTheRoutineAlone) {
  ScenarioResult result = RunInEmptyDoor(FailWithoutAWhat);
  EXPECT_TRUE(EndedWith(result, 203, "Runtime error 203 at ComOpen.\r\n"));
}

}  // namespace
