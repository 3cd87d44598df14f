#pragma once
// The program entry and the normal return to the BBS.

// Runs the start-up sequence and the menus; never returns.
[[noreturn]] void DoorMain();

void ApplyOpenRate();
void RecordSessionStart();
[[noreturn]] void ReturnToBbs();
