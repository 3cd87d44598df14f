#pragma once
// A whole session over the real binary as the tests of the drop files and
// of the hosts run it: welcome, a listing, an upload and a download through
// the stand-in, back to the BBS; and what the rig's BBS then holds.
#include <functional>
#include <string>

#include "support/HostDoor.h"

// The call answered, the welcome screen, Enter, and the main menu. A
// caller whose terminal speaks telnet binary asks for it both ways first,
// as BBS terminal programs do, and the door must agree to both.
void ToTheMainMenu(HostDoor& door, bool telnetBinary = false);

// One upload of 3,000 bytes with its description recorded, one download of
// 5,000 bytes: the stand-in's script.
extern const char* const kOneOfEach;

// What the caller saw without its colour codes.
std::string Plain(const std::string& seen);

// The welcome screen, a listing of the first area, one transfer through the
// stand-in and back to the BBS; `during` runs while the caller is at the
// main menu before the transfer. The caller is addressed as `name`.
void WholeSession(HostDoor& door, const std::string& name,
                  const std::function<void(HostDoor&)>& during = {});

// What the rig's BBS gets in its logs and lists from kOneOfEach.
void ExpectTheTransfersCredited(const HostDoor& door);
