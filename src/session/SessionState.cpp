/*
 * Defines the one Session and one Config the door shares.
 */
#include "session/SessionState.h"
#include "session/DoorConfig.h"

SessionState Session;
DoorConfig Config;
