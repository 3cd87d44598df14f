#pragma once
// The BBS's door information file (SFDOORS.DAT and its siblings).

void ReadDoorInfo();
void WriteDoorInfo();
