#include "session/DoorDirs.h"

#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/DoorConfig.h"

void ChangeToDir(std::string_view dir, std::string_view routine) {
  if (dir.empty()) return;
  CheckDos(DosChangeDir(dir), routine, dir);
}

void ChangeToDoorDir(std::string_view routine) { ChangeToDir(Config.DoorDir, routine); }
