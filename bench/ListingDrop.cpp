// Reads the Sffiles.bbs of the current directory to its end the way the
// listing drops the rest of an area after "Q": line by line through the
// door's text reader, nothing shown. Prints the number of lines dropped, so
// the run can be checked against another count of the same file.
#include <cstdio>

#include "platform/Process.h"
#include "platform/dos/DosFiles.h"

int main() {
  PlatformStart();
  DosTextReader list;
  if (int error = list.Open("Sffiles.bbs")) {
    std::fprintf(stderr, "listing_drop: Sffiles.bbs cannot be read (DOS error %d)\n", error);
    PlatformExit(2);
  }
  long lines = 0;
  while (!list.Eof()) {
    if (int error = list.SkipLine()) {
      std::fprintf(stderr, "listing_drop: read failed after %ld lines (DOS error %d)\n", lines,
                   error);
      PlatformExit(2);
    }
    ++lines;
  }
  list.Close();
  std::printf("%ld\n", lines);
  PlatformExit(0);
}
