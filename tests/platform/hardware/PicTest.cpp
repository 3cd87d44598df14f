#include "platform/hardware/Pic8259.h"

#include <gtest/gtest.h>

namespace {

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override { PicReset(&pic); }
  Pic8259 pic;
};

TEST_F(PicTest, ARisingEdgeLatchesTheRequestOnce) {
  PicSetIrq(&pic, 4, true);
  EXPECT_EQ(PicPendingIrq(&pic), 4);
  PicAcknowledge(&pic, 4);
  PicWrite(&pic, PIC_COMMAND, PIC_OCW2_EOI);
  PicSetIrq(&pic, 4, true);  // still high: no new edge
  EXPECT_EQ(PicPendingIrq(&pic), -1);
  PicSetIrq(&pic, 4, false);
  PicSetIrq(&pic, 4, true);
  EXPECT_EQ(PicPendingIrq(&pic), 4);
}

TEST_F(PicTest, ARequestWhoseInputFallsBeforeItIsTakenIsWithdrawn) {
  PicSetIrq(&pic, 4, true);
  PicSetIrq(&pic, 4, false);
  EXPECT_EQ(PicPendingIrq(&pic), -1);
  EXPECT_EQ(pic.irr, 0);
}

TEST_F(PicTest, AMaskedRequestWaitsUntilUnmasked) {
  PicWrite(&pic, PIC_DATA, 0x10);
  EXPECT_EQ(PicRead(&pic, PIC_DATA), 0x10);
  PicSetIrq(&pic, 4, true);
  EXPECT_EQ(PicPendingIrq(&pic), -1);
  PicWrite(&pic, PIC_DATA, 0x00);
  EXPECT_EQ(PicPendingIrq(&pic), 4);
}

TEST_F(PicTest, Ocw3ChoosesWhatTheCommandPortReads) {
  PicSetIrq(&pic, 3, true);
  PicSetIrq(&pic, 4, true);
  PicAcknowledge(&pic, 3);
  EXPECT_EQ(PicRead(&pic, PIC_COMMAND), 0x10) << "the request register after reset";
  PicWrite(&pic, PIC_COMMAND, 0x0B);
  EXPECT_EQ(PicRead(&pic, PIC_COMMAND), 0x08);
  PicWrite(&pic, PIC_COMMAND, 0x0A);
  EXPECT_EQ(PicRead(&pic, PIC_COMMAND), 0x10);
}

TEST_F(PicTest, NothingIsDeliveredWhileTheSameOrAHigherIrqIsInService) {
  PicSetIrq(&pic, 4, true);
  PicAcknowledge(&pic, 4);
  PicSetIrq(&pic, 4, false);
  PicSetIrq(&pic, 4, true);
  PicSetIrq(&pic, 5, true);
  EXPECT_EQ(PicPendingIrq(&pic), -1) << "4 in service holds 4 and 5";
  PicSetIrq(&pic, 3, true);
  EXPECT_EQ(PicPendingIrq(&pic), 3) << "3 may nest inside 4";
  PicAcknowledge(&pic, 3);
  EXPECT_EQ(pic.isr, 0x18);
  PicWrite(&pic, PIC_COMMAND, PIC_OCW2_EOI);  // ends the highest: 3
  EXPECT_EQ(pic.isr, 0x10);
  PicWrite(&pic, PIC_COMMAND, PIC_OCW2_EOI);
  EXPECT_EQ(PicPendingIrq(&pic), 4);
  PicAcknowledge(&pic, 4);
  PicWrite(&pic, PIC_COMMAND, PIC_OCW2_EOI);
  EXPECT_EQ(PicPendingIrq(&pic), 5);
}

}  // namespace
