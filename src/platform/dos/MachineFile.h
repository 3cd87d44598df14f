#pragma once
#include <string>

#include "platform/MachineConfig.h"

// Inside the platform: reads Machine.cfg (found case-insensitively) from
// startDir when it is there, else gives the defaults; a drive's host
// directory written as a relative path is taken from startDir.
bool LoadMachineConfig(const std::string& startDir, MachineConfig* config, std::string* error);
