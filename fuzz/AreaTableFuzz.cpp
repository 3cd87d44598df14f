// Corfiles.cfg, the area table, through the start-up steps that read it.
// The first byte is the caller's security level.
#include "FuzzRig.h"
#include "areas/FileArea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int16_t security = static_cast<int16_t>(data[0]) - 20;
  fuzzrig::Spill("DOOR/Corfiles.cfg", {reinterpret_cast<const char*>(data) + 1, size - 1});
  fuzzrig::RunDoor([security] {
    Session.SecurityLevel = security;
    LoadDefaultArea();
    WriteAreaPathList();
  });
  return 0;
}
