// Corvane.cfg, the sysop's settings.
#include "FuzzRig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzrig::Spill("DOOR/Corvane.cfg", {reinterpret_cast<const char*>(data), size});
  // A run that ends in SimRunEnded is an accepted outcome, so its code is dropped.
  fuzzrig::RunDoor([] { ReadDoorConfig(); });
  return 0;
}
