#pragma once
// The sysop's settings from Corvane.cfg, read once at start-up.
#include <cstdint>
#include "base/BoundedText.h"

struct DoorConfig {
  BoundedText<15> BbsName;
  BoundedText<30> Line2;  // read and kept; the door makes no use of it
  BoundedText<20> BbsDir;
  BoundedText<20> DoorDir;
  BoundedText<20> UploadListDir;
  bool LogTransfers = false;
  int16_t RatioLimit = 0;
  bool LogoffAllowed = false;
  bool TitleCaseDescriptions = false;
  BoundedText<4> DoorType;
};

extern DoorConfig Config;

void ReadDoorConfig();
