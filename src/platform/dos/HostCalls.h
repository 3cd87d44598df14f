#pragma once
// Inside the platform: the host calls of the file services, each run again
// while it fails because a network volume stopped answering (a file server
// that restarts comes back within seconds). The door waits for it through
// the machine's own wait, so the caller's line is served meanwhile, for at
// most the "volume wait" of Machine.cfg; once that ran out the door no
// longer waits in this run, and the call fails with the host's cause kept
// for the report (DosFaultText).
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// Whether a failure is the machine's, not the file's: the volume does not
// answer (ENOTCONN, ESTALE, ETIMEDOUT and their kin; EIO and EBADFD on a
// network volume), or an input/output error of a disk.
bool IsMachineFault(int err);

// The DOS error for a failure of the machine: 152 "drive not ready" for a
// volume that does not answer, 162 "hardware failure" for an input/output
// error of a local disk; 0 for any other errno.
int MachineFaultCode(int err);

// A call failed with err at where (a host path; fd when the call was on a
// descriptor, else -1): notes a fault of the machine for the report and,
// when the volume may come back, waits a step for it. True when the call
// should be made again.
bool WaitOutFault(int err, const char* where, int fd);

// Back to a run that never waited for a volume (for the sim's tests).
void ForgetVolumeWaits();

// The file services' calls made through the wait above (and the sim's
// injected outages). Each returns as the host call does, errno kept.
int HostOpen(const char* path, int flags, mode_t mode = 0);
int HostStat(const char* path, struct stat* st);
int HostLstat(const char* path, struct stat* st);
int HostFstat(int fd, struct stat* st, const char* where);
ssize_t HostRead(int fd, void* buf, std::size_t n, const char* where);
ssize_t HostPread(int fd, void* buf, std::size_t n, off_t at, const char* where);
ssize_t HostWrite(int fd, const void* buf, std::size_t n, const char* where);
int HostFtruncate(int fd, off_t size, const char* where);
int HostLock(int fd, short type, const char* where);  // F_SETLKW on the whole file
int HostFdatasync(int fd, const char* where);
int HostRename(const char* from, const char* to);
int HostMkostemp(char* pattern, int flags);
ssize_t HostGetdents(int fd, void* buf, std::size_t n, const char* where);
// A close is not made again (the descriptor is gone whatever it answered):
// a fault of the machine is noted for the report, with no wait.
int HostClose(int fd, const char* where);

// Every public file service starts with this: a machine fault noted by an
// earlier service is forgotten, so that Settle below only sees its own.
void BeginFileService();
// The result of a file service that failed while a call of it met a fault
// of the machine: the fault's DOS error (a look-up that could not be made
// is no "file not found"); any other result as it is.
int SettleFileService(int result);
// The DOS error of the fault of the machine the current service met, or 0.
int PendingMachineFault();
