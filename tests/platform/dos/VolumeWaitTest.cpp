// The file services when a network volume stops answering: each service
// waits for it (the sim's virtual clock runs on), goes on with nothing lost
// when it comes back within the Machine.cfg bound, and fails with "drive not
// ready" (never "not found") once the bound has run out.
#include <errno.h>

#include <functional>
#include <string>

#include "platform/dos/DosDrivesRig.h"
#include "platform/sim/SimMachine.h"

namespace {

using VolumeWaitTest = DosDrivesRig;

constexpr int kShortOutageMs = 5000;
const std::string kWaitNotice =
    "Waiting up to 60 seconds for the file server: transport endpoint is not connected";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One file service, run with the volume going away at the point goAway is
// called; gives what it did ("0 one|two", "152") for the table below.
struct Service {
  const char* name;
  std::function<std::string(const std::function<void()>& goAway)> run;
  std::string whole;   // what it gives when the volume comes back in time
  std::string folder;  // the folder the fault is told with, below drive D
};

std::string Lines(DosTextReader& reader) {
  std::string text;
  char line[80];
  std::size_t length = 0;
  for (;;) {
    if (int error = reader.ReadLine(line, sizeof line, &length)) return std::to_string(error);
    if (length == 0 && reader.Eof()) return "0 " + text;
    text += (text.empty() ? "" : "|") + std::string(line, length);
  }
}

TEST_F(VolumeWaitTest, AServiceWaitsForTheVolumeAndGoesOnOrEndsWithDriveNotReady) {
  const Service services[] = {
      {"append",
       [](auto goAway) {
         goAway();
         return std::to_string(DosAppend("D:\\LOGS\\Callers.log", "line\r\n"));
       },
       "0", "LOGS"},
      {"change directory",
       [](auto goAway) {
         goAway();
         return std::to_string(DosChangeDir("D:\\LOGS\\AREA"));
       },
       "0", "LOGS"},
      {"find a file",
       [](auto goAway) {
         goAway();
         DosFindResult found;
         int error = DosFindFirst("D:\\LOGS\\AREA\\GAME.ZIP", &found);
         return std::to_string(error) + (error ? "" : " " + std::string(found.name));
       },
       "0 GAME.ZIP", "LOGS"},
      {"find a missing file",
       [](auto goAway) {
         goAway();
         DosFindResult found;
         return std::to_string(DosFindFirst("D:\\LOGS\\AREA\\NONE.ZIP", &found));
       },
       "18", "LOGS"},
      {"read lines, volume gone after the open",
       [](auto goAway) {
         DosTextReader reader;
         if (int error = reader.Open("D:\\LOGS\\AREA\\LIST.TXT")) return std::to_string(error);
         goAway();
         return Lines(reader);
       },
       "0 one|two", "LOGS/AREA"},
      {"read lines up to the end and close, volume gone after the open",
       [](auto goAway) {
         DosTextReader reader;
         if (int error = reader.Open("D:\\LOGS\\AREA\\LIST.TXT")) return std::to_string(error);
         goAway();
         std::string text;
         char line[80];
         std::size_t length = 0;
         while (!reader.Eof()) {
           if (int error = reader.ReadLine(line, sizeof line, &length))
             return std::to_string(error);
           text += (text.empty() ? "" : "|") + std::string(line, length);
         }
         const int closed = reader.Close();
         return std::to_string(closed) + (closed ? "" : " " + text);
       },
       "0 one|two", "LOGS/AREA"},
      {"write a file anew",
       [](auto goAway) {
         DosTextWriter writer;
         if (int error = writer.Create("D:\\LOGS\\NEW.DAT")) return std::to_string(error);
         if (int error = writer.WriteLine("new")) return std::to_string(error);
         goAway();
         return std::to_string(writer.Close());
       },
       "0", "LOGS"},
      {"read records",
       [](auto goAway) {
         goAway();
         DosFileReader reader;
         if (int error = reader.Open("D:\\LOGS\\AREA\\LIST.TXT")) return std::to_string(error);
         char bytes[16];
         std::size_t got = 0;
         int error = reader.Read(bytes, sizeof bytes, &got);
         return std::to_string(error) + (error ? "" : " " + std::to_string(got));
       },
       "0 10", "LOGS"},
  };
  for (const Service& service : services) {
    for (bool comesBack : {true, false}) {
      SCOPED_TRACE(std::string(service.name) + (comesBack ? ", back in time" : ", gone for good"));
      SimSetWriteFaults({});
      fs::remove_all(D("LOGS"));
      Spill(D("LOGS/AREA/LIST.TXT"), "one\r\ntwo\r\n");
      Spill(D("LOGS/AREA/GAME.ZIP"), "zip");
      StartIn(C("DOOR"));
      SimConsoleReset();
      uint64_t wentAt = 0;
      const std::string did = service.run([&] {
        wentAt = SimNowMs();
        SimStartVolumeOutage(ENOTCONN, comesBack ? kShortOutageMs : -1);
      });
      const uint64_t waited = SimNowMs() - wentAt;
      const std::string console = SimLocalTranscript();
      EXPECT_EQ(Count(console, kWaitNotice), 1) << console;
      if (comesBack) {
        EXPECT_EQ(did, service.whole);
        EXPECT_GE(waited, static_cast<uint64_t>(kShortOutageMs));
        EXPECT_LT(waited, 60000u);
        EXPECT_NE(console.find("The file server answers again"), std::string::npos) << console;
      } else {
        EXPECT_EQ(did, "152");
        EXPECT_GE(waited, 60000u);
        EXPECT_LT(waited, 62000u);
        EXPECT_EQ(DosFaultText(), "Drive not ready: transport endpoint is not connected (" +
                                      D(service.folder).string() + ")");
      }
    }
  }
  // What the services left: the line appended once, the file replaced
  // whole, no temporary file; nothing of the runs that were given up.
  SimSetWriteFaults({});
  StartIn(C("DOOR"));
  fs::remove_all(D("LOGS"));
  Spill(D("LOGS/Callers.log"), "");
  SimStartVolumeOutage(ENOTCONN, kShortOutageMs);
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "line\r\n"), kDosOk);
  EXPECT_EQ(FileBytes(D("LOGS/Callers.log")), "line\r\n");
  SimStartVolumeOutage(ENOTCONN, -1);
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "more\r\n"), kDosDriveNotReady);
  SimSetWriteFaults({});
  EXPECT_EQ(FileBytes(D("LOGS/Callers.log")), "line\r\n");
}

TEST_F(VolumeWaitTest, OnceAWaitRanOutTheRunWaitsNoMoreAndABoundOfZeroNeverWaits) {
  Spill(D("LOGS/Callers.log"), "");
  SimStartVolumeOutage(ESTALE, -1);
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "a\r\n"), kDosDriveNotReady);
  uint64_t before = SimNowMs();
  EXPECT_EQ(DosAppend("D:\\LOGS\\Callers.log", "b\r\n"), kDosDriveNotReady);
  EXPECT_EQ(SimNowMs(), before) << "a second service waited again";

  SimSetWriteFaults({});
  MachineConfig config = Drives();
  config.volumeWaitSeconds = 0;
  SetMachine(config);
  SimStartVolumeOutage(ETIMEDOUT, kShortOutageMs);
  before = SimNowMs();
  EXPECT_EQ(DosChangeDir("D:\\LOGS"), kDosDriveNotReady);
  EXPECT_EQ(SimNowMs(), before);
  SetMachine(MachineConfig());
  SimSetWriteFaults({});
}

TEST_F(VolumeWaitTest, AnInputOutputErrorOfALocalDiskIsAHardwareFailureAtOnceNeverNotFound) {
  Spill(D("LOGS/AREA/GAME.ZIP"), "zip");
  struct Case {
    const char* name;
    std::function<int()> run;
  } cases[] = {
      {"change directory", [] { return DosChangeDir("D:\\LOGS\\AREA"); }},
      {"find",
       [] {
         DosFindResult found;
         return DosFindFirst("D:\\LOGS\\AREA\\GAME.ZIP", &found);
       }},
      {"open",
       [] {
         DosTextReader reader;
         return reader.Open("D:\\LOGS\\AREA\\GAME.ZIP");
       }},
      {"append", [] { return DosAppend("D:\\LOGS\\AREA\\Sffiles.bbs", "x\r\n"); }},
  };
  for (const Case& c : cases) {
    SimSetWriteFaults({});
    SimStartVolumeOutage(EIO, -1);
    const uint64_t before = SimNowMs();
    EXPECT_EQ(c.run(), kDosHardwareFailure) << c.name;
    EXPECT_EQ(SimNowMs(), before) << c.name << ": a local disk is not waited for";
    EXPECT_EQ(DosFaultText().rfind("Hardware failure: input/output error (", 0), 0u)
        << DosFaultText();
  }
  SimSetWriteFaults({});
}

}  // namespace
