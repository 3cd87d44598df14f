// A caller who keeps the call up but stops reading, on the real door: the
// listing fills the line, the line takes nothing more, and three minutes
// later the door ends as after a hang-up. The door runs under faketime at
// ten times the real rate (its clock is the real clock, faked), so its three
// minutes pass in 18 real seconds; filling the line before them is real
// work and takes real time, a second or so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/HostDoor.h"

namespace {

using Line = HostDoor::Line;

constexpr int kRate = 10;
constexpr double kStallSeconds = 180;   // on the door's clock
constexpr double kAFewRealSeconds = 3;  // to fill the line, and to end

double RealSeconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class StalledCaller : public ::testing::TestWithParam<Line> {};

TEST_P(StalledCaller, WhoNeverReadsAtAListingEndsAsALostCarrierAfterThreeMinutes) {
  if (!HaveTool("faketime")) GTEST_SKIP() << "faketime is not installed";
  HostDoor door(GetParam());
  // faketime preloads its library ahead of the sanitizers' runtime, which
  // a sanitizer build must be told to accept.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  door.RunUnder(
      {"env", "ASAN_OPTIONS=" + asanOptions, "faketime", "-f", "+0 x" + std::to_string(kRate)});
  door.CallerReceiveBuffer(1024);
  std::string list;
  for (int i = 0; i < 20000; ++i)
    list += "GAME" + std::to_string(i) + ".ZIP     12,345  01-02-94  A game\r\n";
  door.WriteFile("FILES/A/Sffiles.bbs", list);

  ASSERT_TRUE(door.Start()) << "no call to the door";
  ASSERT_TRUE(door.WaitFor("to continue !")) << door.seen() << door.Console();
  door.SendAfterPrompt("\r");
  ASSERT_TRUE(door.WaitFor("Press Key, <")) << door.seen();
  door.SendAfterPrompt("L");
  ASSERT_TRUE(door.WaitFor("Press Key <")) << door.seen();
  door.SendAfterPrompt("S");

  // From here the caller reads nothing, and presses Enter at every page
  // prompt the door shows (it cannot see them) for as long as the door
  // takes his keys.
  const auto listing = std::chrono::steady_clock::now();
  int code = -1;
  while (code < 0 && RealSeconds(listing) < kStallSeconds / kRate + 4 * kAFewRealSeconds) {
    door.SendIfRoom("\r");
    usleep(100);
    code = door.Ended();
  }
  const double realSeconds = RealSeconds(listing);
  if (code < 0) code = door.Wait(10000, false);

  EXPECT_EQ(code, 0) << door.Console();
  EXPECT_EQ(door.ReadFile("BBS/Callers.log"),
            "        Caller Dropped Carrier While using Corvane\r\n");
  EXPECT_NE(door.Console().find("NO CARRIER, DOOR TERMINATED"), std::string::npos)
      << door.Console();
  EXPECT_GE(realSeconds * kRate, kStallSeconds) << "the door gave up before three minutes";
  EXPECT_LT(realSeconds - kStallSeconds / kRate, kAFewRealSeconds);
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledCaller, ::testing::Values(Line::kPty, Line::kTelnet),
                         [](const ::testing::TestParamInfo<Line>& info) {
                           return info.param == Line::kPty ? "Pty" : "Telnet";
                         });

}  // namespace
