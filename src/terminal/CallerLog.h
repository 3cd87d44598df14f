#pragma once
// Lines the door adds to the BBS caller log, Callers.log in BbsDir.
#include <cstddef>
#include <string_view>

// Appends the line cut to maxLength, then changes back to DoorDir.
void AppendCallersLog(std::string_view line, std::size_t maxLength = 70);
