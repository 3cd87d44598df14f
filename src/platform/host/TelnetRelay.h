#pragma once
// While a transfer program has a telnet call: the program talks plain bytes
// on its own descriptor and the door keeps the telnet layer between it and
// the caller, both ways, until the program ends.
#include <sys/types.h>

#include "platform/host/Telnet.h"

// Relays between the caller's socket and the program's end of a socket
// pair until the program (process child) has ended, then reaps it. When
// the caller hangs up, the program's end is closed so the program sees its
// line go, and a program that does not end of its own is hung up on and
// then killed. Both descriptors must be non-blocking. Returns false when
// the caller is gone.
bool RelayTelnet(int socketFd, int programFd, pid_t child, Telnet& telnet);
