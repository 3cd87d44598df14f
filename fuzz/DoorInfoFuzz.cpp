// The door information file: read, then written back as the door does
// after a transfer.
#include "FuzzRig.h"
#include "handover/DoorInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzrig::Spill("DOOR/SFDOORS.DAT", {reinterpret_cast<const char*>(data), size});
  fuzzrig::RunDoor([] {
    Config.DoorType = "DOOR";
    ReadDoorInfo();
    WriteDoorInfo();
  });
  return 0;
}
