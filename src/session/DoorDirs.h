#pragma once
// Changing to the directories Corvane.cfg and the door information file name.
#include <string_view>

// Changes to a configured directory; a leading drive letter changes the drive
// too and an empty directory changes nothing. Ends the door on a failure.
void ChangeToDir(std::string_view dir, std::string_view routine);
void ChangeToDoorDir(std::string_view routine);
