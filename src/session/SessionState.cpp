#include "session/DoorConfig.h"
#include "session/SessionState.h"

SessionState Session;
DoorConfig Config;
