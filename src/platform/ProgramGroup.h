#pragma once
// A program run from the door, in a process group of its own, ended with
// the call: when the caller hangs up (after a short grace in which it may
// end of itself), when the machine is asked to hang up, or when its time is
// up, the whole group gets SIGHUP and, 3 seconds later, SIGKILL. Whatever
// of the group is left once the program itself has ended is ended the same
// way, so nothing it started outlives it on the caller's line.
#include <sys/types.h>

#include <cstdint>

// A process's start, in clock ticks since boot (0: no such process): with
// its number it names one process of this boot for good.
unsigned long long ProcessStartTicks(int pid);

class ProgramGroup {
 public:
  static constexpr int64_t kCallGoneGraceUs = 3000000;  // after a hang-up, before SIGHUP
  static constexpr int64_t kKillAfterUs = 3000000;      // after SIGHUP, before SIGKILL

  // child leads the group; deadlineUs is on the monotonic clock (0: none).
  ProgramGroup(pid_t child, int64_t deadlineUs);
  ~ProgramGroup();
  ProgramGroup(const ProgramGroup&) = delete;
  ProgramGroup& operator=(const ProgramGroup&) = delete;

  static int64_t NowUs();

  // Readable once the program has ended (-1 where the kernel has no process
  // descriptors: poll at most TimeoutMs then).
  int EndedFd() const { return pidFd_; }
  // Reaps the program if it has ended; true from then on.
  bool Ended();
  // Once Ended: its exit code, or -1 when a signal ended it (*signal) or
  // its end was not seen here (*signal 0).
  int ExitCode(int* signal) const;

  // The caller is gone: the program is ended once the grace has passed.
  void CallGone(int64_t nowUs);
  // Sends what is due now: the hang-up request and the time limit end the
  // program at once, a gone call after its grace, SIGKILL after SIGHUP.
  void Watch(int64_t nowUs);
  // The program is ended now (SIGHUP, SIGKILL 3 s later through Watch).
  void EndNow(int64_t nowUs);
  bool TimeRanOut() const { return timeRanOut_; }
  bool Ending() const { return hungUpAt_ > 0; }
  // How long a wait may sleep before Watch has work.
  int TimeoutMs(int64_t nowUs) const;

  // After the program ended: the rest of its group, and every other
  // descendant of the door (one that left the group with setsid has the
  // door for its reaper), is ended and reaped.
  void EndTheRest();

  // Ends the group a door that died left running in its node (the next
  // door's start, with the node's lock held): SIGHUP, SIGKILL 3 seconds
  // later. A group whose number a later group has taken is left alone.
  // True when there was something to end.
  static bool EndLeftBehind(int group, unsigned long long startTicks);

 private:
  void Signal(int signal);
  pid_t child_;
  int pidFd_ = -1;
  int64_t deadlineUs_;
  int64_t callGoneAt_ = 0;
  int64_t hungUpAt_ = 0;
  bool killed_ = false;
  bool reaped_ = false;
  bool timeRanOut_ = false;
  int status_ = -1;  // unknown until reaped here
};
