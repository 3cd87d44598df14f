#include "platform/EventLog.h"
#include "support/FileBytes.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(EventLog, ALineIsTimeNodeCallerAndEventOnOneLine) {
  std::string error;
  ASSERT_TRUE(EventLogStart("", "/srv/bbs/NODE1", &error));
  struct Case {
    const char* caller;
    const char* event;
    const char* line;
  };
  const Case cases[] = {
      {nullptr, "start: local session", "T /srv/bbs/NODE1 \"-\" start: local session\n"},
      {"JOHN CALLER   ", "end: x", "T /srv/bbs/NODE1 \"JOHN CALLER\" end: x\n"},
      // A name from the door information file may hold anything: a line end
      // or a quote must not make two lines or two fields of it.
      {"BAD\rNAME \"Q\"", "a\nb\x01", "T /srv/bbs/NODE1 \"BAD?NAME 'Q'\" a?b?\n"},
      {"J\x9A"
       "RG",
       "upload credited: C:\\UP\\\x8E.ZIP",
       "T /srv/bbs/NODE1 \"J\xC3\x9CRG\" upload credited: C:\\UP\\\xC3\x84.ZIP\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.caller) EventLogCaller(c.caller);
    EXPECT_EQ(EventLogLine("T", c.event), c.line);
  }
}

TEST(EventLog, AWriteThatFailsIsToldOnceAndTheDoorGoesOn) {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("corvane-eventlog-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  ASSERT_TRUE(EventLogStart(dir + "/events.log", "/node", &error)) << error;
  EXPECT_TRUE(EventLogOn());
  LogEvent("first");
  const std::string written = FileBytes(dir + "/events.log");
  EXPECT_NE(written.find(" /node \"-\" first\n"), std::string::npos) << written;

  std::filesystem::remove_all(dir);
  testing::internal::CaptureStderr();
  LogEvent("second");
  LogEvent("third");
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(told, "corvane: event log " + dir +
                      "/events.log: cannot be opened (No such file or directory)\n");

  ASSERT_TRUE(EventLogStart("", "/node", &error));  // no log for the tests after
  EXPECT_FALSE(EventLogOn());
}

}  // namespace
