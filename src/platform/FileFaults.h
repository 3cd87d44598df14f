#pragma once
// Inside the platform: the fault-injection point of the file services. Before
// every write the services ask how many of n bytes may go out; the host lets
// all through, the sim's test setup can fail the Nth write to a file.
#include <cstddef>

// Returns 0 and sets *allowed (n for no fault), or a DOS error that the
// write fails with after *allowed bytes went out (a full disk writes short).
int FileWriteFault(const char* hostPath, std::size_t n, std::size_t* allowed);
