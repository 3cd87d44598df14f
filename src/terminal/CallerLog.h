#pragma once
// Lines the door adds to the BBS caller log, Callers.log in BbsDir.
#include <cstddef>
#include <string_view>

// Appends the line cut to maxLength, then changes back to DoorDir.
void AppendCallersLog(std::string_view line, std::size_t maxLength = 70);

// Changes to a configured directory; a leading drive letter changes the drive
// too and an empty directory changes nothing. Ends the door on a failure.
void ChangeToDir(std::string_view dir, std::string_view routine);
void ChangeToDoorDir(std::string_view routine);
