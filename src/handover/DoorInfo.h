#pragma once
// The BBS's door information file: SFDOORS.DAT and its siblings, DOOR.SYS
// or DOOR32.SYS.
#include "base/BoundedText.h"
#include "session/SessionState.h"

struct DoorInfoChoice {
  DoorInfoKind kind = DoorInfoKind::kSfDoors;
  BoundedText<12> fileName;  // found in its folder in any case
  BoundedText<1024> dir;     // its folder, a DOS path; empty: the start directory
  Text255 chosenBy;          // "Machine.cfg line 4", "Corvane.cfg line 10 (DOOR)", "--drop-file"
};

// The file the start-up reads: the one --drop-file names, else the one
// Machine.cfg's "drop file" names when it is set, else the one Corvane.cfg
// line 10 (DoorType, already read) chooses. False with the reason when
// DoorType names none, or the --drop-file folder is on no drive. Reads
// nothing.
bool ChooseDoorInfo(DoorInfoChoice* choice, Text255* reason);

void ReadDoorInfo();
void WriteDoorInfo();
// A door information file too long to be kept in memory that was changed
// since the start-up cannot be written back: the door says so on the
// console, on stderr and in the event log and ends with error 100, crediting
// nothing more. Returns when it is unchanged (or was kept).
void CheckDoorInfoUnchanged();
