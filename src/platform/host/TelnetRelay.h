#pragma once
// While a transfer program has a telnet call: the program talks plain bytes
// on its own descriptor and the door keeps the telnet layer between it and
// the caller, both ways, until the program ends.
#include <sys/types.h>

#include "platform/host/Telnet.h"

// Relays between the caller's socket and the program's end of a socket
// pair until the program has ended, then reaps it. When the caller hangs
// up, the program's end is closed so the program sees its line go, and a
// program that does not end of its own is ended with its group (see
// ProgramGroup), as it is at a hang-up request or when its time is up. A
// caller who takes nothing of what waits for him for three minutes ends
// the program the same way, and what waited is dropped. Both descriptors
// must be non-blocking. Returns false when the caller is gone.
class ProgramGroup;
bool RelayTelnet(int socketFd, int programFd, ProgramGroup& program, Telnet& telnet);
