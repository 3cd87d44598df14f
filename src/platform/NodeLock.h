#pragma once
// The node lock: one door at a time in a start directory. A door holds an
// exclusive fcntl lock on the lock file there from start-up to its end, so
// a second door started in the same directory (on this machine or on
// another one sharing the volume) sees the node busy before it writes
// anything. The lock dies with the process, so a door that was killed
// leaves its node free.
#include <string>

// The lock file in the start directory; it stays there between runs.
constexpr char kNodeLockFile[] = "Corvane.lck";

// The exit code of a door whose node is in use (EX_TEMPFAIL): nothing was
// written, the call may be tried again later or on another node.
constexpr int kNodeBusy = 75;

enum class NodeLockResult {
  kTaken,   // this process holds the node's lock until it ends
  kBusy,    // another process holds it
  kFailed,  // the lock file could not be opened or locked: *error says why
};

// Tries, without waiting, to take the lock of the node directory dir,
// creating the lock file when it is missing. Only a regular file serves: a
// directory, a symbolic link, a FIFO or a file the door cannot open for
// writing there is kFailed with the reason. Once locked, the path must
// still name the locked file (one removed or renamed over meanwhile is
// tried again). Its descriptor is close-on-exec, so a program the door
// runs does not hold it. Asked again for the directory it holds, it
// answers kTaken at once. A process holds one node: taking another's lock
// lets the first one go.
NodeLockResult TryNodeLock(const std::string& dir, std::string* error);

// The directory whose lock this process holds, or empty.
const std::string& NodeLockDir();

// Inside the platform, from the machine's waits, which last no longer than
// kNodeLockLookEveryMs while a lock is held (it looks that often at most): the held lock file
// removed, or another renamed over it, would let a second door into the node, so the lock is taken
// again on what the path names now. When another door got there first, or the new file cannot be
// locked, that is told once on the console, stderr and the event log, and the session goes on.
constexpr int kNodeLockLookEveryMs = 1000;
void NodeLockKeep();

// What a door started in dir now would meet at its lock, found with the
// door's own open but without taking the lock or creating the file:
// kTaken for a node it would take, kBusy with *holder the holding
// process's id, kFailed with the door's reason.
NodeLockResult LookAtNodeLock(const std::string& dir, long* holder, std::string* error);

// Inside the platform: the process group of the program the door runs now
// (0 once it has ended), noted in the lock file with what tells it from a
// later group of the same number, so that the next door in the node can end
// what a door that died left running there.
void NodeLockNoteProgram(int group);

// Inside the platform, once the lock is taken: the group a door before
// left noted, if it may still run (0: none), and the note cleared.
struct LeftProgram {
  int group = 0;
  unsigned long long startTicks = 0;  // its leader's start, in clock ticks since boot
};
LeftProgram NodeLockTakeLeftProgram();
