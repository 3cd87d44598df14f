/*
 * Drives the serial port driver against a simulated board and line. The fixture builds a new
 * machine for a test; the test calls the Com functions, lets Service run the hardware so that
 * bytes move and interrupts reach the driver, and then compares three views: the chip and
 * interrupt controller fields, the driver's port blocks, and what came out on the line. The port
 * blocks outlive a single test, so TearDown closes the ports. Array allocation is replaced for the
 * whole binary so that one test can make it fail.
 */
#include "serial/ComPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/hardware/Board.h"
#include "platform/hardware/HardwareModel.h"
#include "platform/sim/Sim.h"
#include "support/WindowLine.h"

namespace {
// Set only inside the child process of the out-of-memory test, so it stays false for the other
// tests.
bool failArrayAllocations = false;
}  // namespace

// The test binary's array allocation without exceptions, able to run dry
// on request (the driver asks for its rings this way). It allocates as the
// library's own version does, through operator new[], so that the driver's
// delete[] releases what it was given.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (failArrayAllocations) return nullptr;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    // The function is noexcept, so an escaping bad_alloc would terminate the program; a null
    // return is how this form of new reports failure.
    return nullptr;
  }
}

namespace {

constexpr uint16_t kCom1 = 0x3F8;
// The PC's first interrupt controller maps IRQ 0 to 7 onto vectors 8 to 15, so IRQ 4 arrives at 8
// + 4 = 12.
constexpr uint8_t kIrq4Vector = 12;

// Never needs to do anything: its address is a recognisable value to find again once the driver
// restores the vector.
void MarkerVector() {}

// Looks at the chip model's fields directly, so a check adds no register access of its own. The
// base must belong to a fitted UART, as the result is dereferenced unchecked.
const Uart8250& UartAt(uint16_t base) { return *BoardUartAt(TheBoard(), base); }
uint8_t PicMask() { return TheBoard().pic.imr; }

void Service(int passes = 1) {
  for (int i = 0; i < passes; ++i) HardwareService();
}

class ComPortTest : public ::testing::Test {
 protected:
  // The machine has to exist before the driver is initialised; a failed HardwareInit leaves SetUp
  // at the assertion, before ComInit.
  void SetUp() override {
    SimLineReset();
    std::string error;
    ASSERT_TRUE(HardwareInit(MachineConfig{}, &error)) << error;
    ComInit();
    ModemLineInit();
  }
  // Also runs over ports a test has closed already, so closing a closed port must be harmless.
  void TearDown() override {
    for (uint8_t port = 0; port < kComPortCount; ++port) ComClose(port, true);
  }
  static void OpenDoorPort(uint8_t port, uint16_t speed = 9600) {
    ComOpen(port, speed, 0, 8, 1, 4096, 4096);
  }
};

struct DivisorCase {
  uint16_t speed;
  uint16_t divisor;
};

// The divisor is 115200 / speed, rounded down: 9600 gives 12, and 57601 gives 1 although the
// quotient is nearly 2. Speed 300 gives 384, the one case here that needs the high byte of the
// latch.
TEST_F(ComPortTest, SpeedProgramsTheDivisorLatch) {
  const DivisorCase cases[] = {{9600, 12}, {38400, 3}, {2400, 48}, {300, 384},
                               {19200, 6}, {57600, 2}, {57601, 1}, {65535, 1}};
  OpenDoorPort(1);
  for (const DivisorCase& c : cases) {
    ComSetBaud(1, c.speed);
    EXPECT_EQ(UartAt(kCom1).divider & 0xFF, c.divisor & 0xFF) << c.speed;
    EXPECT_EQ(UartAt(kCom1).divider >> 8, c.divisor >> 8) << c.speed;
    EXPECT_EQ(ComPorts[1]->speed, c.speed);
    // While DLAB (bit 7) is set, the data and interrupt enable addresses reach the divisor
    // instead. 0x03 is 8 data bits, no parity, one stop bit.
    EXPECT_EQ(UartAt(kCom1).lcr, 0x03) << "DLAB must end cleared";
  }
}

// 115200 / 1 does not fit the 16-bit latch and 0 cannot divide, so the 12 from opening at 9600
// must survive both calls.
TEST_F(ComPortTest, SpeedBelowTwoLeavesTheDivisorLatchAndIsRecorded) {
  OpenDoorPort(1, 9600);
  for (uint16_t speed : {0, 1}) {
    ComSetBaud(1, speed);
    EXPECT_EQ(UartAt(kCom1).divider, 12);
    EXPECT_EQ(ComPorts[1]->speed, speed);
    EXPECT_EQ(UartAt(kCom1).lcr, 0x03);
  }
}

struct LineCase {
  uint8_t parity, dataBits, stopBits;
  uint8_t lcr;
  uint8_t recordedData, recordedStop;
};

// The register is a sum of fields: 7 data bits give 0x02, two stop bits 0x04 and parity 1 (even)
// 0x18, together 0x1E. Row order matters: the row with stop count 3 expects the 2 recorded by the
// row before it.
TEST_F(ComPortTest, LineSettingsProgramTheLineControlRegister) {
  const LineCase cases[] = {
      {1, 7, 2, 0x1E, 7, 2},
      {0, 8, 1, 0x03, 8, 1},
      {2, 5, 1, 0x08, 5, 1},
      {0, 6, 2, 0x05, 6, 2},
      {0, 8, 3, 0x03, 8, 2},  // an unknown stop count programs one and keeps
                              // the last
      {0, 9, 1, 0x03, 8, 1},  // an unknown word length programs and records 8
  };
  OpenDoorPort(1);
  for (const LineCase& c : cases) {
    ComSetLine(1, c.parity, c.dataBits, c.stopBits);
    EXPECT_EQ(UartAt(kCom1).lcr, c.lcr) << int(c.parity) << int(c.dataBits) << int(c.stopBits);
    EXPECT_EQ(ComPorts[1]->parity, c.parity);
    EXPECT_EQ(ComPorts[1]->dataBits, c.recordedData);
    EXPECT_EQ(ComPorts[1]->stopBits, c.recordedStop);
  }
}

TEST_F(ComPortTest, OpenAndCloseProgramModemControlMaskAndVector) {
  for (bool drop : {false, true}) {
    SetVector(kIrq4Vector, MarkerVector);
    OpenDoorPort(1);
    // 0x0B is DTR, RTS and OUT2, the last of which lets the chip's interrupt reach the IRQ line.
    // In the next check 0x0D enables all interrupt sources but the transmitter's (0x02).
    EXPECT_EQ(UartAt(kCom1).mcr, 0x0B);
    EXPECT_EQ(UartAt(kCom1).ier, 0x0D);
    // A clear bit 4 in the controller's mask lets IRQ 4 through; closing sets it again.
    EXPECT_EQ(PicMask() & 0x10, 0);
    EXPECT_EQ(GetVector(kIrq4Vector), ComIsr);
    EXPECT_EQ(ComPorts[1]->savedVector, MarkerVector);

    ComClose(1, drop);
    EXPECT_EQ(UartAt(kCom1).mcr, drop ? 0x00 : 0x03);
    EXPECT_EQ(UartAt(kCom1).ier, 0x00);
    EXPECT_EQ(PicMask() & 0x10, 0x10);
    EXPECT_EQ(GetVector(kIrq4Vector), MarkerVector);
    EXPECT_EQ(ComPorts[1], nullptr);
  }
  // Two rounds of open and close: the first close keeps DTR and RTS (0x03), the second drops them
  // (0x00).
  std::vector<uint8_t> expected = {0x0B, 0x03, 0x0B, 0x00};
  EXPECT_EQ(SimLineMcrHistory(), expected);
}

// Port 3 opens first and finds the marker; port 1 then finds ComIsr already in place. Were the
// marker put back when port 3 closes, port 1 would lose its interrupts, and were it forgotten, the
// last close could not restore it.
TEST_F(ComPortTest, TwoPortsOnOneIrqShareTheVectorUntilTheLastCloses) {
  SetVector(kIrq4Vector, MarkerVector);
  OpenDoorPort(3);
  OpenDoorPort(1);
  ComClose(3, false);  // the port that saved the vector goes first
  EXPECT_EQ(GetVector(kIrq4Vector), ComIsr);
  ComClose(1, false);
  EXPECT_EQ(GetVector(kIrq4Vector), MarkerVector);

  OpenDoorPort(1);
  uint8_t maskWithOne = PicMask();
  OpenDoorPort(3);  // 0x3E8, also IRQ 4
  EXPECT_EQ(PicMask(), maskWithOne);
  EXPECT_EQ(GetVector(kIrq4Vector), ComIsr);

  ComClose(1, false);
  EXPECT_EQ(PicMask(), maskWithOne);
  EXPECT_EQ(GetVector(kIrq4Vector), ComIsr);
  ASSERT_NE(ComPorts[3], nullptr) << "closing one port leaves the other open";
  EXPECT_EQ(UartAt(0x3E8).mcr, 0x0B);

  ComClose(3, false);
  EXPECT_EQ(PicMask() & 0x10, 0x10);
  EXPECT_EQ(GetVector(kIrq4Vector), MarkerVector);
}

TEST_F(ComPortTest, FullRingKeepsItsBytesInOrderAndMarksTheDrop) {
  OpenDoorPort(1);
  std::string bytes;
  // 251 does not divide 4096, so a lost or shifted stretch of bytes would show up as a wrong
  // value.
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i % 251));
  SimLineDeliver(bytes);
  while (SimLineWaiting() > 0) Service();
  Service();

  // A ring of 4096 places holds 4095 bytes, so the last one delivered is dropped and bit 7 of
  // lastLsr records it.
  EXPECT_EQ(ComRxCount(1), 4095);
  EXPECT_EQ(ComPorts[1]->lastLsr & 0x80, 0x80);
  for (int i = 0; i < 4095; ++i) {
    // Peeking must leave the byte queued, so the get that follows returns the same one.
    ASSERT_EQ(ComPeekByte(1), static_cast<uint8_t>(i % 251)) << i;
    ASSERT_EQ(ComGetByte(1), static_cast<uint8_t>(i % 251)) << i;
  }
  EXPECT_EQ(ComRxCount(1), 0);
}

TEST_F(ComPortTest, InjectedBytesQueueAndAFullRingDropsThemUnmarked) {
  ComOpen(1, 9600, 0, 8, 1, 4, 4);
  // Four places hold three bytes: 'd' is dropped, and unlike a drop on the receiving side it
  // leaves bit 7 of lastLsr clear.
  for (uint8_t b : {'a', 'b', 'c', 'd'}) ComInjectByte(1, b);
  EXPECT_EQ(ComRxCount(1), 3);
  EXPECT_EQ(ComPorts[1]->lastLsr & 0x80, 0);
  EXPECT_EQ(ComGetByte(1), 'a');
  ComInjectByte(1, 'e');  // wraps round the end of the ring
  EXPECT_EQ(ComGetByte(1), 'b');
  EXPECT_EQ(ComGetByte(1), 'c');
  EXPECT_EQ(ComGetByte(1), 'e');
  ComInjectByte(1, 'f');
  ComFlushRx(1);
  EXPECT_EQ(ComRxCount(1), 0);
}

TEST_F(ComPortTest, QueuedTextGoesOutAndTheTransmitInterruptTurnsItselfOff) {
  OpenDoorPort(1);
  // The '|' goes out as a carriage return, while 0xDB, above the ASCII range, passes unchanged.
  ComPutString(1, "AB|C\xDB");
  Service();
  EXPECT_EQ(SimLineSent(), "AB\rC\xDB");
  EXPECT_EQ(ComTxCount(1), 0);
  EXPECT_EQ(ComPorts[1]->txIdle, 1);
  EXPECT_EQ(UartAt(kCom1).ier, 0x0D);
}

// Bytes queued together take exactly the register accesses, ring state and
// line output of the same bytes put one at a time: texts that fit, a second
// text that wraps round the ring's end, and a held transmitter with the
// ring filled to its last place.
TEST_F(ComPortTest, BytesPutTogetherMatchTheSameBytesPutOneByOne) {
  struct Outcome {
    uint64_t accesses;
    uint16_t txCount;
    uint8_t txIdle, ier;
    std::string sent;
    bool operator==(const Outcome&) const = default;
  };
  auto put = [this](bool together, const std::vector<std::string>& texts, bool held) {
    // Both ways of putting must start from the same machine, so the fixture is torn down and
    // rebuilt by hand between runs.
    TearDown();
    SetUp();
    ComOpen(1, 9600, 0, 8, 1, 16, 16);
    SimLineHoldOutput(held);
    const uint64_t before = HardwarePortAccessCount();
    for (const std::string& text : texts) {
      if (together) {
        ComPutBytes(1, text);
      } else {
        for (char c : text) ComPutByte(1, static_cast<uint8_t>(c));
      }
      if (!held) Service();
    }
    // Taken before the held output is released, so the count, idle flag and access total describe
    // the queueing and not the draining below.
    Outcome o{HardwarePortAccessCount() - before, ComTxCount(1), ComPorts[1]->txIdle,
              UartAt(kCom1).ier, ""};
    SimLineHoldOutput(false);
    Service(3);
    o.sent = SimLineSent();
    return o;
  };
  // With 16 places the ring holds 15 bytes. The two ten-byte texts pass its end, and the last text
  // fills it exactly.
  const std::pair<std::vector<std::string>, bool> cases[] = {{{"abc"}, false},
                                                             {{"0123456789", "abcdefghij"}, false},
                                                             {{"x", "yz"}, true},
                                                             {{"0123456789abcde"}, true}};
  for (const auto& [texts, held] : cases) {
    const Outcome single = put(false, texts, held), together = put(true, texts, held);
    EXPECT_TRUE(single == together) << texts[0] << ": " << single.accesses
                                    << " accesses one by one, " << together.accesses << " together";
    std::string all;
    for (const std::string& text : texts) all += text;
    // Equal outcomes could still be equally wrong, so the output is also held against the texts
    // themselves.
    EXPECT_EQ(together.sent, all);
  }
}

TEST_F(ComPortTest, TextIsCutAt255Characters) {
  OpenDoorPort(1);
  ComPutString(1, std::string(300, 'x'));
  Service();
  EXPECT_EQ(SimLineSent().size(), 255u);
}

// Flushing empties the ring but does not touch the interrupt enable: txIdle stays 0 and the
// register 0x0F until an interrupt finds nothing to send. The 'x' already in the chip is past
// recall and still goes out.
TEST_F(ComPortTest, FlushTxWithTheTransmitInterruptOnEndsAtTheNextInterrupt) {
  OpenDoorPort(1);
  SimLineHoldOutput(true);
  ComPutString(1, "xyz");
  EXPECT_EQ(UartAt(kCom1).ier, 0x0F);
  EXPECT_EQ(ComTxCount(1), 2) << "x sits in the held transmitter";
  ComFlushTx(1);
  EXPECT_EQ(ComTxCount(1), 0);
  EXPECT_EQ(ComPorts[1]->txIdle, 0);
  EXPECT_EQ(UartAt(kCom1).ier, 0x0F);

  SimLineHoldOutput(false);
  Service();
  EXPECT_EQ(ComPorts[1]->txIdle, 1);
  EXPECT_EQ(UartAt(kCom1).ier, 0x0D);
  EXPECT_EQ(SimLineSent(), "x");
}

// Carrier is checked with no Service in between, whereas the CTS bit (0x10) needs a pass for the
// modem status interrupt to record it.
TEST_F(ComPortTest, CarrierIsReadLiveAndModemChangesReachLastMsr) {
  OpenDoorPort(1);
  EXPECT_TRUE(ComCarrier(1));
  EXPECT_EQ(ComModemStatus(1) & 0x10, 0x10);
  SimLineSetCarrier(false);
  EXPECT_FALSE(ComCarrier(1)) << "read from the UART, not from lastMsr";
  SimLineSetCts(false);
  Service();
  EXPECT_EQ(ComModemStatus(1) & 0x10, 0);
  SimLineSetCts(true);
  Service();
  EXPECT_EQ(ComModemStatus(1) & 0x10, 0x10);
}

// Port 0 records speed 0 despite the 2400 asked for, yet its receive ring works for injected
// bytes. The access count taken before opening must be unchanged after closing.
TEST_F(ComPortTest, PseudoPortTouchesNoHardware) {
  uint64_t before = HardwarePortAccessCount();
  OpenDoorPort(0, 2400);
  ASSERT_NE(ComPorts[0], nullptr);
  EXPECT_EQ(ComPorts[0]->speed, 0);
  ComPutByte(0, 'a');
  uint64_t start = SimNowMs();
  ComPutString(0, "b~|c~");
  EXPECT_EQ(SimNowMs() - start, 500u) << "each ~ still pauses 250 ms";
  EXPECT_EQ(ComTxCount(0), 0);
  EXPECT_TRUE(ComCarrier(0));
  ComInjectByte(0, 'k');
  EXPECT_EQ(ComRxCount(0), 1);
  EXPECT_EQ(ComGetByte(0), 'k');
  ComSetBaud(0, 9600);
  ComSetLine(0, 1, 7, 2);
  ComFlushRx(0);
  ComFlushTx(0);
  ComSetIrqMask(0, 0);
  ComClose(0, true);
  EXPECT_EQ(ComPorts[0], nullptr);
  EXPECT_EQ(HardwarePortAccessCount(), before);
  EXPECT_EQ(SimLineSent(), "");
}

// The second open must not replace the block or reprogram the chip: the divisor stays 12, where
// 2400 would give 48. Calls on port 9 must return without reaching a block.
TEST_F(ComPortTest, OpeningAnOpenPortOrAnUnknownOneChangesNothing) {
  OpenDoorPort(1, 9600);
  ComPort* block = ComPorts[1];
  ComOpen(1, 2400, 1, 7, 2, 16, 16);
  EXPECT_EQ(ComPorts[1], block);
  EXPECT_EQ(UartAt(kCom1).divider, 12);
  ComOpen(9, 2400, 0, 8, 1, 16, 16);
  ComPutByte(9, 'x');
  EXPECT_EQ(ComRxCount(9), 0);
  EXPECT_FALSE(ComCarrier(9));
  ComClose(9, true);
}

TEST_F(ComPortTest, ClosingThePseudoPortLeavesTheCallersPortOpen) {
  OpenDoorPort(0);
  OpenDoorPort(1);
  ComClose(0, false);
  ASSERT_NE(ComPorts[1], nullptr);
  ComPutByte(1, 'q');
  Service();
  EXPECT_EQ(SimLineSent(), "q");
}

TEST_F(ComPortTest, ToggleLinesIsFalseForEveryPortAndWritesNothing) {
  OpenDoorPort(1);
  uint64_t before = HardwarePortAccessCount();
  for (int port = 0; port <= 9; ++port) {
    EXPECT_FALSE(ComToggleLines(port, 0x10)) << port;
    EXPECT_EQ(ModemLineLookup(port), nullptr);
  }
  EXPECT_EQ(HardwarePortAccessCount(), before);
  EXPECT_EQ(UartAt(kCom1).mcr, 0x0B);
}

// The line is plugged in for one test and the port closed before it goes.
struct PluggedIn {
  explicit PluggedIn(Line* line) { HardwareLineUp(0, line); }
  // Closes the port while the test's own line still exists, then plugs the board's line back in.
  // The line must be declared before this object so that it is destroyed after it.
  ~PluggedIn() {
    ComClose(1, true);
    HardwareLineUp(0, TheBoard().lines[0].get());
  }
};

// Byte after byte the interrupt side repeats the same two accesses, and the
// machine takes a short way for them; a byte the window does not take (255,
// a line that is full) goes the long way in between. What reaches the line
// and the state the chip and the 8259 are left in are those of the long way.
TEST_F(ComPortTest, ByteAfterByteTheLineGetsEveryByteInOrderThroughAFullWindow) {
  // Room for 64 bytes against a text of 150, so the line fills more than once and must be emptied
  // by Take between passes.
  WindowLine line(64);
  PluggedIn plugged(&line);
  OpenDoorPort(1);
  std::string text;
  for (int i = 0; i < 150; ++i) text += static_cast<char>('a' + i % 26);
  text[40] = '\xFF';
  text[120] = '\xFF';
  ComPutBytes(1, text);
  Service();
  std::string sent = line.Take();
  EXPECT_LT(sent.size(), text.size()) << "the first pass filled the line";
  EXPECT_FALSE(UartAt(kCom1).lsr & UART_LSR_THRE)
      << "and the chip held the byte it had no room for";
  // The bound makes a stalled transmitter fail the comparison below instead of hanging the test.
  for (int pass = 0; pass < 10 && ComTxCount(1) > 0; ++pass) {
    Service();
    sent += line.Take();
  }
  Service();
  sent += line.Take();
  std::string expected = text;
  // The line carries each 255 doubled, making 152 bytes. The later one is inserted first, because
  // inserting at 40 would shift the second from 120 to 121.
  expected.insert(121, "\xFF");
  expected.insert(40, "\xFF");
  EXPECT_EQ(sent, expected);
  const Uart8250& uart = UartAt(kCom1);
  EXPECT_EQ(uart.ier, 0x0D) << "the transmit interrupt turned itself off";
  EXPECT_EQ(uart.iir, UART_IIR_NO_INT);
  EXPECT_EQ(uart.lsr & (UART_LSR_THRE | UART_LSR_TEMT), UART_LSR_THRE | UART_LSR_TEMT);
  EXPECT_FALSE(uart.thrIpending);
  EXPECT_FALSE(uart.irqOut);
  // Nothing in service and nothing requested: the interrupts taken were all acknowledged to the
  // controller.
  EXPECT_EQ(TheBoard().pic.isr, 0);
  EXPECT_EQ(TheBoard().pic.irr, 0);
  EXPECT_EQ(ComPorts[1]->txIdle, 1);
}

// The statement runs in a child process, so neither the allocation flag nor a half-opened port
// reaches this one; the null check below looks at the parent's untouched table.
TEST_F(ComPortTest, AHeapThatCannotHoldTheRingsEndsWithRunTimeError203) {
  EXPECT_EXIT(
      {
        failArrayAllocations = true;
        OpenDoorPort(1);
      },
      ::testing::ExitedWithCode(203), "");
  EXPECT_EQ(ComPorts[1], nullptr);
}

}  // namespace
