#pragma once
// Inside the platform: the fault-injection point of the file services. Before
// every write the services ask how many of n bytes may go out; the host lets
// all through, the sim's test setup can fail the Nth write to a file.
#include <cstddef>

// Returns 0 and sets *allowed (n for no fault), or a DOS error that the
// write fails with after *allowed bytes went out (a full disk writes short).
int FileWriteFault(const char* hostPath, std::size_t n, std::size_t* allowed);

// Before every host call of the file services: an errno the call is to fail
// with as if it had been made (a network volume that stopped answering), or
// 0 to make it. The host makes every call; the sim's test setup can take a
// volume away for a while.
int FileHostFault(const char* hostPath);
