// A file server that stops answering for good while the caller is in the
// door, past the Machine.cfg wait: whatever was reading from it ends the
// door with "drive not ready" and its cause, never with a disk error or as
// if the file had ended there.
#include <gtest/gtest.h>

#include <string>

#include "support/DoorScenario.h"

namespace {

// An area list longer than one read of the door's (32 KB), of lines of
// 1,024 bytes: the listing's first page comes from the first read, which
// ends at the end of line 32; the rest needs the server.
std::string LongList() {
  std::string list;
  for (int i = 1; i <= 100; ++i) {
    list += "FILE" + std::to_string(1000 + i) + ".ZIP  " + std::string(1008, 'x') + "\r\n";
  }
  return list;
}

TEST(VolumeGone, AReadOfTheServerEndsWithDriveNotReadyAndItsCause) {
  struct Case {
    const char* what;
    std::string before, after;  // the caller's keys before and after the server goes
    std::string report;         // the run-time error line
    std::string folder;         // where the cause is told, below the root
  };
  const Case cases[] = {
      {"a listing past its first page", "\rLS", "\r",
       "Runtime error 152 at ListAreaFiles (Sffiles.bbs).", "/FILES/A"},
      {"an area change", "\rLC", "2\r", "Runtime error 152 at SelectArea (Corfiles.cfg).", "/DOOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorOptions options;
    options.firstAreaList = LongList();
    Scenario s = DoorScenario(options);
    Type(s, c.before);
    s.sim.events.push_back(VolumeGone(200));
    Type(s, c.after + "RQ");
    const ScenarioResult r = RunScenario(s);
    EXPECT_TRUE(EndedWith(r, 152,
                          c.report + "\r\nDrive not ready: transport endpoint is not connected (" +
                              r.root + c.folder + ").\r\n"));
  }
}

}  // namespace
