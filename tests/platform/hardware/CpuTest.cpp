#include <gtest/gtest.h>

#include <vector>

#include "platform/hardware/Board.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/hardware/PcHardware.h"
#include "platform/sim/Sim.h"

namespace {

constexpr uint16_t kCom2 = 0x2F8;  // IRQ 3, vector 11

std::vector<int> delivered;

void RecordingHandler() {
  delivered.push_back(1);
  // Take the cause (reading IIR acknowledges transmitter empty) and end it.
  PortIn(kCom2 + UART_IIR);
  PortOut(PIC_COMMAND, PIC_OCW2_EOI);
}

class CpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimLineReset();
    std::string error;
    ASSERT_TRUE(HardwareInit(MachineConfig{}, &error)) << error;
    delivered.clear();
    SetVector(11, RecordingHandler);
    PortOut(PIC_DATA, 0xF7);  // only IRQ 3 unmasked
    PortOut(kCom2 + UART_MCR, UART_MCR_OUT2);
  }
};

TEST_F(CpuTest, AnInterruptArrivesRightAfterThePortAccessThatRaisedIt) {
  PortOut(kCom2 + UART_IER, UART_IER_THRI);
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(TheBoard().pic.isr, 0);
}

TEST_F(CpuTest, WithInterruptsDisabledDeliveryWaitsForTheirEnabling) {
  DisableInterrupts();
  PortOut(kCom2 + UART_IER, UART_IER_THRI);
  HardwareService();
  EXPECT_TRUE(delivered.empty());
  EnableInterrupts();
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(CpuTest, TheDefaultVectorOnlyEndsTheInterrupt) {
  SetVector(11, GetVector(10));  // IRQ 2's vector is still the BIOS default
  PortOut(kCom2 + UART_IER, UART_IER_THRI);
  EXPECT_EQ(TheBoard().pic.isr, 0) << "the default handler sent the EOI";
  EXPECT_EQ(TheBoard().uarts[1].iir, UART_IIR_THRI) << "and left the UART alone";
}

TEST_F(CpuTest, ServicePassesDeliverWhatTheLineBrought) {
  PortOut(kCom2 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR);
  PortOut(kCom2 + UART_IER, UART_IER_RDI);
  SimLineDeliver("k");
  HardwareService();
  EXPECT_EQ(delivered.size(), 1u);
  EXPECT_EQ(PortIn(kCom2 + UART_RBR), 'k');
}

}  // namespace
