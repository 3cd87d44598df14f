#pragma once
// `fd N`: a descriptor the BBS left open for the door, a socket (a call
// already made) or a terminal. It is not closed when the door ends. On a
// telnet socket the BBS negotiated, the door offers nothing; with answer it
// opens the negotiation itself, as it does for a caller it answered.
#include <memory>
#include <string>

#include "platform/hardware/Line.h"

std::unique_ptr<Line> AdoptFdLine(int fd, bool raw, bool answer, std::string* error);
