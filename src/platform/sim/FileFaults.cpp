// The sim's fault injection in the file services: the Nth write to a file of
// a given name fails, as a full disk or an I/O error would make it fail.
#include "platform/dos/FileFaults.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/DosFiles.h"
#include "platform/dos/HostCalls.h"
#include "platform/sim/Sim.h"

namespace {

std::vector<SimWriteFault> faults;
std::map<std::string, int> writesSoFar;  // by file name, in upper case
int allWrites = 0;
// A volume that stopped answering: the errno and the virtual time it comes
// back at (never when negative).
int outageErrno = 0;
int64_t outageEndMs = -1;

std::string UpperName(const char* hostPath) {
  const char* slash = std::strrchr(hostPath, '/');
  std::string name = slash ? slash + 1 : hostPath;
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

void SimSetWriteFaults(const std::vector<SimWriteFault>& setup) {
  faults = setup;
  writesSoFar.clear();
  allWrites = 0;
  outageErrno = 0;
  ForgetVolumeWaits();
}

void SimStartVolumeOutage(int hostErrno, int ms) {
  outageErrno = hostErrno;
  outageEndMs = ms < 0 ? -1 : static_cast<int64_t>(SimNowMs()) + ms;
}

int FileHostFault(const char*) {
  if (outageErrno == 0) return 0;
  if (outageEndMs >= 0 && static_cast<int64_t>(SimNowMs()) >= outageEndMs) outageErrno = 0;
  return outageErrno;
}

int FileWriteFault(const char* hostPath, std::size_t n, std::size_t* allowed) {
  *allowed = n;
  std::string name = UpperName(hostPath);
  int count = ++writesSoFar[name];
  ++allWrites;
  for (const SimWriteFault& fault : faults) {
    if (fault.nthWrite == 0) continue;
    if (!fault.fileName.empty() && strcasecmp(fault.fileName.c_str(), name.c_str()) != 0) continue;
    int nth = fault.fileName.empty() ? allWrites : count;
    if (nth != fault.nthWrite) continue;
    if (fault.hostErrno != 0) {
      outageErrno = fault.hostErrno;
      outageEndMs = fault.outageMs < 0 ? -1 : static_cast<int64_t>(SimNowMs()) + fault.outageMs;
      return 0;
    }
    // A full disk takes part of the write; an I/O error takes none of it.
    *allowed = fault.diskFull ? n / 2 : 0;
    return fault.dosError != 0 ? fault.dosError : kDosWriteFault;
  }
  return 0;
}
