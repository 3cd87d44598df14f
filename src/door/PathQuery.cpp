// corvane --path: a DOS path resolved by the drive table and the rules of
// the door's own look-up (any case when the exact name is missing; no
// wildcard, no "." or ".." part, no empty name).
#include "door/PathQuery.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Process.h"
#include "platform/dos/DosFiles.h"
#include "transfer/Verify.h"

namespace {
constexpr int kCannotWrite = 74;  // an output error, as sysexits.h numbers it
}  // namespace

int ShowHostPath(const char* dosPath) {
  const std::string_view path(dosPath);
  std::string error;
  if (!DosFilesStartHere(&error)) {
    std::fprintf(stderr, "corvane: %s\n", error.c_str());
    return kMachineCannotStart;
  }
  if (path.find_first_of("*?") != std::string_view::npos || !PlainRecordedPath(path)) {
    std::fprintf(
        stderr,
        "corvane: %s: a path with a wildcard, a . or .. part or an empty name names no file\n",
        dosPath);
    return kDosFileNotFound;
  }
  std::string host;
  const int result = DosExistingHostPath(path, &host);
  switch (result) {
    case kDosOk:
      std::printf("%s\n", host.c_str());
      if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "corvane: cannot write the path to stdout\n");
        return kCannotWrite;
      }
      return 0;
    case kDosFileNotFound: {
      const std::string folder = host.substr(0, host.rfind('/'));
      std::fprintf(stderr, "corvane: %s: no such file in %s\n", dosPath,
                   folder.empty() ? "/" : folder.c_str());
      break;
    }
    case kDosPathNotFound:
      std::fprintf(stderr, "corvane: %s: a directory on the way is not there\n", dosPath);
      break;
    case kDosInvalidDrive:
      std::fprintf(stderr, "corvane: %s: no such drive in Machine.cfg\n", dosPath);
      break;
    default: std::fprintf(stderr, "corvane: %s: DOS error %d\n", dosPath, result); break;
  }
  return result;
}
