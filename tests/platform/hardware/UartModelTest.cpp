#include "platform/hardware/Uart8250.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/hardware/Line.h"

namespace {

// A line the test drives by hand.
class FakeLine final : public Line {
 public:
  std::deque<uint8_t> incoming;
  std::string sent;
  std::vector<uint8_t> mcrWrites;
  uint8_t status = UART_MSR_DCD | UART_MSR_CTS | UART_MSR_DSR;
  bool canSend = true;
  uint16_t divisor = 0;
  uint8_t lcr = 0;

  void ModemControl(uint8_t mcr) override { mcrWrites.push_back(mcr); }
  void Format(uint16_t d, uint8_t l) override {
    divisor = d;
    lcr = l;
  }
  uint8_t StatusLines() override { return status; }
  bool Receive(uint8_t* byte) override {
    if (incoming.empty()) return false;
    *byte = incoming.front();
    incoming.pop_front();
    return true;
  }
  bool CanSend() override { return canSend; }
  void Send(uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
};

class UartModelTest : public ::testing::Test {
 protected:
  void SetUp() override { UartReset(&uart, 0x3F8, 4, &line); }
  uint8_t In(unsigned offset) { return UartRead(&uart, offset); }
  void Pass() {
    UartBeginPass(&uart);
    UartEndPass(&uart);
  }
  void Out(unsigned offset, uint8_t value) { UartWrite(&uart, offset, value); }
  FakeLine line;
  Uart8250 uart;
};

TEST_F(UartModelTest, CausesComeInPriorityOrderAndClearAsTheChipClearsThem) {
  Out(UART_MCR, UART_MCR_LOOP | UART_MCR_OUT2);
  In(UART_MSR);
  Out(UART_IER, 0x0F);
  // Two bytes looped back without reading the first: an overrun, data
  // waiting, the transmitter empty; raising RTS gives a CTS change.
  Out(UART_THR, 'a');
  Pass();
  Out(UART_THR, 'b');
  Pass();
  Out(UART_MCR, UART_MCR_LOOP | UART_MCR_OUT2 | UART_MCR_RTS);

  EXPECT_EQ(In(UART_IIR), UART_IIR_RLSI);
  EXPECT_EQ(In(UART_LSR) & UART_LSR_OE, UART_LSR_OE);
  EXPECT_EQ(In(UART_LSR) & UART_LSR_OE, 0) << "reading LSR clears the error bits";
  EXPECT_EQ(In(UART_IIR), UART_IIR_RDI);
  EXPECT_EQ(In(UART_RBR), 'b');
  EXPECT_EQ(In(UART_IIR), UART_IIR_THRI);
  EXPECT_EQ(In(UART_IIR), UART_IIR_MSI) << "reading IIR took the transmitter-empty cause";
  uint8_t msr = In(UART_MSR);
  EXPECT_EQ(msr & (UART_MSR_CTS | UART_MSR_DCTS), UART_MSR_CTS | UART_MSR_DCTS);
  EXPECT_EQ(In(UART_IIR), UART_IIR_NO_INT);
  EXPECT_EQ(In(UART_MSR) & UART_MSR_ANY_DELTA, 0);
  EXPECT_EQ(line.sent, "") << "loopback keeps bytes off the line";
}

TEST_F(UartModelTest, EnablingTheTransmitInterruptWithAnEmptyHoldingRegisterRaisesIt) {
  Out(UART_MCR, UART_MCR_OUT2);
  Out(UART_IER, UART_IER_RDI);
  EXPECT_EQ(In(UART_IIR), UART_IIR_NO_INT);
  Out(UART_IER, UART_IER_RDI | UART_IER_THRI);
  EXPECT_TRUE(uart.irqOut);
  EXPECT_EQ(In(UART_IIR), UART_IIR_THRI);
  EXPECT_FALSE(uart.irqOut);
  Out(UART_THR, 'x');  // the shift register is free: x goes at once
  EXPECT_EQ(line.sent, "x");
  EXPECT_EQ(In(UART_IIR), UART_IIR_THRI);
  Out(UART_THR, 'y');
  EXPECT_EQ(In(UART_LSR) & UART_LSR_THRE, 0) << "no time passed: x is still being shifted";
  EXPECT_EQ(In(UART_IIR), UART_IIR_NO_INT);
  Pass();
  EXPECT_EQ(line.sent, "xy");
  EXPECT_EQ(In(UART_IIR), UART_IIR_THRI);
}

TEST_F(UartModelTest, DuringAPassEveryByteWrittenGoesOutAtOnce) {
  UartBeginPass(&uart);
  for (char c : std::string("abc")) {
    Out(UART_THR, c);
    EXPECT_EQ(In(UART_LSR) & UART_LSR_THRE, UART_LSR_THRE);
  }
  UartEndPass(&uart);
  Out(UART_THR, 'd');
  Out(UART_THR, 'e');
  EXPECT_EQ(line.sent, "abcd");
  UartFinishShifting(&uart);
  EXPECT_EQ(line.sent, "abcde");
}

TEST_F(UartModelTest, Out2GatesTheInterruptOutput) {
  Out(UART_IER, UART_IER_THRI);
  EXPECT_FALSE(uart.irqOut);
  EXPECT_EQ(In(UART_IIR) & UART_IIR_NO_INT, 0) << "the cause is there, only the wire is off";
  Out(UART_IER, UART_IER_THRI);
  Out(UART_MCR, UART_MCR_OUT2);
  EXPECT_TRUE(uart.irqOut);
}

TEST_F(UartModelTest, ReceiverTakesTheNextByteOnlyWhenTheBufferIsFree) {
  line.incoming = {'1', '2', '3'};
  Pass();
  EXPECT_EQ(line.incoming.size(), 3u) << "a UART nobody programmed leaves its line alone";
  Out(UART_MCR, UART_MCR_DTR | UART_MCR_RTS);
  Pass();
  Pass();
  EXPECT_EQ(line.incoming.size(), 2u) << "an unread byte holds the next one on the line";
  EXPECT_EQ(In(UART_LSR) & UART_LSR_DR, UART_LSR_DR);
  EXPECT_EQ(In(UART_RBR), '1');
  EXPECT_EQ(In(UART_LSR) & (UART_LSR_DR | UART_LSR_OE), 0);
  Pass();
  EXPECT_EQ(In(UART_RBR), '2');
}

TEST_F(UartModelTest, ALineThatIsBehindHoldsTheTransmitter) {
  Out(UART_MCR, UART_MCR_OUT2);
  line.canSend = false;
  Out(UART_THR, 'q');
  EXPECT_EQ(In(UART_LSR) & (UART_LSR_THRE | UART_LSR_TEMT), 0);
  Out(UART_IER, UART_IER_THRI);
  EXPECT_FALSE(uart.irqOut);
  Pass();
  EXPECT_EQ(line.sent, "");
  line.canSend = true;
  Pass();
  EXPECT_EQ(line.sent, "q");
  EXPECT_EQ(In(UART_LSR) & (UART_LSR_THRE | UART_LSR_TEMT), UART_LSR_THRE | UART_LSR_TEMT);
  EXPECT_TRUE(uart.irqOut);
}

struct ModemChange {
  uint8_t before, after;
  uint8_t deltas;
};

TEST_F(UartModelTest, ModemLineChangesSetDeltaBitsThatAReadClears) {
  const ModemChange cases[] = {
      {UART_MSR_DCD | UART_MSR_CTS, UART_MSR_CTS, UART_MSR_DDCD},
      {UART_MSR_CTS, UART_MSR_CTS | UART_MSR_DSR, UART_MSR_DDSR},
      {UART_MSR_CTS | UART_MSR_DSR, UART_MSR_DSR, UART_MSR_DCTS},
      {UART_MSR_RI, 0, UART_MSR_TERI},  // the trailing edge of a ring
      {0, UART_MSR_RI, 0},              // its leading edge is not reported
      {UART_MSR_DCD, UART_MSR_DCD, 0},
  };
  Out(UART_MCR, UART_MCR_OUT2);
  Out(UART_IER, UART_IER_MSI);
  for (const ModemChange& c : cases) {
    line.status = c.before;
    Pass();
    In(UART_MSR);
    line.status = c.after;
    Pass();
    EXPECT_EQ(uart.irqOut, c.deltas != 0) << int(c.before) << "->" << int(c.after);
    uint8_t msr = In(UART_MSR);
    EXPECT_EQ(msr, c.after | c.deltas);
    EXPECT_EQ(In(UART_MSR), c.after);
  }
}

TEST_F(UartModelTest, DivisorLatchAndScratchRegisterHoldWhatIsWritten) {
  Out(UART_LCR, UART_LCR_DLAB | 0x03);
  Out(UART_DLL, 0x80);
  Out(UART_DLM, 0x01);
  EXPECT_EQ(In(UART_DLL), 0x80);
  EXPECT_EQ(In(UART_DLM), 0x01);
  EXPECT_EQ(line.divisor, 0) << "the format is settled when DLAB is cleared";
  Out(UART_LCR, 0x1E);
  EXPECT_EQ(line.divisor, 384);
  EXPECT_EQ(line.lcr, 0x1E);
  EXPECT_EQ(In(UART_IER), 0) << "without DLAB offset 1 is IER again";
  Out(UART_SCR, 0x5A);
  EXPECT_EQ(In(UART_SCR), 0x5A);
}

TEST_F(UartModelTest, ALentLineIsNeitherReadNorWritten) {
  line.incoming = {'z'};
  uart.lineHeld = true;
  Out(UART_THR, 'w');
  Out(UART_MCR, 0x0B);
  Pass();
  EXPECT_EQ(line.incoming.size(), 1u);
  EXPECT_EQ(line.sent, "");
  EXPECT_TRUE(line.mcrWrites.empty());
  uart.lineHeld = false;
  Pass();
  EXPECT_EQ(line.sent, "w");
  EXPECT_EQ(In(UART_RBR), 'z');
}

}  // namespace
