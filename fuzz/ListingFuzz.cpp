// Sffiles.bbs lines as the listing reads them and shows them to the caller
// and on the local screen. The first byte picks a local or a remote session
// and whether the sysop quits the listing at its first page.
#include <string>

#include "FuzzRig.h"
#include "listing/Listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool remote = data[0] & 1;
  const bool quit = data[0] & 2;
  fuzzrig::Spill("BBS/Sffiles.bbs", {reinterpret_cast<const char*>(data) + 1, size - 1});
  SimSetup setup;
  SimEvent keys;
  keys.kind = SimEvent::kLocalKeys;
  // Enough Enter keys for every page (a line takes at least one byte) and
  // the prompt after the list, and no more: typing them is part of each run.
  keys.bytes = std::string(quit ? "Q" : "") + std::string(size / 23 + 4, '\r');
  setup.events.push_back(keys);
  fuzzrig::RunDoor(
      [remote] {
        Session.CurrentArea.AreaPath = "C:\\BBS";
        if (remote) {
          Session.PortNumber = 1;
          ComOpen(1, 38400, 0, 8, 1, 1024, 1024);
        }
        ListAreaFiles();
      },
      setup);
  return 0;
}
