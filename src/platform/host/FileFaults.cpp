/*
 * Reports no fault: a write is allowed its full n bytes.
 */
#include "platform/dos/FileFaults.h"

int FileWriteFault(const char*, std::size_t n, std::size_t* allowed) {
  *allowed = n;
  return 0;
}

int FileHostFault(const char*) { return 0; }
