// DOOR.SYS and DOOR32.SYS: read, then written back as the door does after a
// transfer. The first byte chooses the kind (even DOOR.SYS, odd DOOR32.SYS);
// the rest is the file.
#include "FuzzRig.h"
#include "handover/DoorInfo.h"
#include "platform/MachineConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool door32 = data[0] & 1;
  fuzzrig::Spill(door32 ? "DOOR/DOOR32.SYS" : "DOOR/DOOR.SYS",
                 {reinterpret_cast<const char*>(data) + 1, size - 1});
  fuzzrig::RunDoor([door32] {
    MachineConfig machine = Machine();
    machine.dropFile = door32 ? DropFileKind::kDoor32Sys : DropFileKind::kDoorSys;
    SetMachine(machine);
    ReadDoorInfo();
    Session.RunUploads = 2;
    Session.RunDownloads = 1;
    ++Session.DlToday;
    Session.RunUploadK = 30;
    Session.RunDownloadK = 1;
    WriteDoorInfo();
  });
  return 0;
}
