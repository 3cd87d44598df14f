#pragma once
// corvane --check: the start directory read as a start-up reads it, with
// no line opened and nothing written, and every setting and every fault
// told; exit 0 when the door would run, 1 when anything is wrong.
int CheckSetup();
