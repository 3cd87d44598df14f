#include "session/Startup.h"

int main() { DoorMain(); }
