#pragma once
// The BBS's door information file: SFDOORS.DAT and its siblings, DOOR.SYS
// or DOOR32.SYS.
#include "base/BoundedText.h"
#include "session/SessionState.h"

struct DoorInfoChoice {
  DoorInfoKind kind = DoorInfoKind::kSfDoors;
  BoundedText<12> fileName;  // found in the start directory in any case
  Text255 chosenBy;          // "Machine.cfg line 4" or "Corvane.cfg line 10 (DOOR)"
};

// The file the start-up reads: the one Machine.cfg's "drop file" names when
// it is set, else the one Corvane.cfg line 10 (DoorType, already read)
// chooses. False with the reason when DoorType names none. Reads nothing.
bool ChooseDoorInfo(DoorInfoChoice* choice, Text255* reason);

void ReadDoorInfo();
void WriteDoorInfo();
