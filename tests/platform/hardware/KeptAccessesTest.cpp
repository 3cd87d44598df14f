// The short way of a byte's interrupt accesses (HardwareKeepAccesses) must
// change nothing but the cost. Every seed of the hardware fuzz target is
// replayed both ways here, so a fault in it fails the suite and not only a
// fuzzing run; the seeds below are the cases where what an access finds
// differs only outside the UART's own state block.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/HardwarePlay.h"

namespace {

const std::string kSeeds = CORVANE_SOURCE_DIR "/fuzz/corpus/HardwareFuzz";

// The steps in HardwarePlay.h's terms, with interrupts off throughout so
// that nothing is delivered. UART 0x3F8 (index 2) and 0x3E8 (index 4) share
// IRQ 4.
const std::vector<uint8_t> kOpenTransmitAndRead = {
    0x06,              // interrupts off
    0x03, 0x44, 0x08,  // 0x3F8 MCR: OUT2
    0x03, 0x14, 0x02,  // 0x3F8 IER: transmitter empty; IRQ 4 rises
    0x2A, 0x02,        // 0x3F8 IIR read, the long way, kept: the cause taken, IRQ 4 falls
    0x03, 0x14, 0x02,  // IER again: the UART and the 8259 as before the read
};

struct Case {
  const char* name;
  std::vector<uint8_t> then;  // after kOpenTransmitAndRead
};

const Case kCases[] = {
    // The UART sharing the IRQ holds it up: the same read must now leave
    // IRQ 4 high, where the kept read let it fall.
    {"the partner UART holds the shared IRQ up", {0x03, 0x40, 0x08, 0x03, 0x10, 0x02, 0x2A, 0x02}},
    // The 8259's mask changed: the kept read would put the old mask back.
    {"the 8259's mask changed", {0x03, 0x01, 0xEF, 0x2A, 0x02}},
    // The 8259 was told to show its in-service register on reads.
    {"the 8259 reads its in-service register", {0x03, 0x00, 0x0B, 0x2A, 0x02, 0x00, 0x00}},
};

TEST(KeptAccessesTest, AnAccessThatFindsOnlyTheIrqOrThe8259ChangedGoesTheLongWay) {
  for (const Case& c : kCases) {
    std::vector<uint8_t> input = kOpenTransmitAndRead;
    input.insert(input.end(), c.then.begin(), c.then.end());
    EXPECT_EQ(hardwareplay::Differences(input.data(), input.size()), "") << c.name;
  }
}

TEST(KeptAccessesTest, EverySeedOfTheHardwareFuzzTargetRunsTheSameBothWays) {
  DIR* dir = opendir(kSeeds.c_str());
  ASSERT_NE(dir, nullptr) << kSeeds;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  ASSERT_FALSE(names.empty()) << "no seeds in " << kSeeds;
  for (const std::string& name : names) {
    const std::string bytes = FileBytes(kSeeds + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(hardwareplay::Differences(data, bytes.size()), "") << "seed " << name;
  }
}

}  // namespace
