#pragma once
// `fd N`: a descriptor the BBS left open for the door, a socket (a call
// already made) or a terminal. It is not closed when the door ends.
#include <memory>
#include <string>

#include "platform/Line.h"

std::unique_ptr<Line> AdoptFdLine(int fd, bool raw, std::string* error);
