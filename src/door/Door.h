#pragma once
// The door from start to end, as a BBS starts it.

// Runs the start-up sequence and the menus; never returns.
[[noreturn]] void DoorMain();
