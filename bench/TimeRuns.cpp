// Runs one command a number of times and prints its median wall time, its
// fastest run, the largest resident set any run reached and the median
// count of page faults (minor and major) of a run, on one line:
//   MEDIAN-SECONDS FASTEST-SECONDS PEAK-RSS-KB MEDIAN-PAGE-FAULTS
// stdin comes from --in FILE (default /dev/null), stdout and stderr go to
// --out FILE (default /dev/null); --dir DIR is the command's working
// directory. A run that ends with a non-zero status stops the measurement
// (exit 2), so a broken command is never timed as a fast one.
//
// Usage: corvane_timeit [--runs N] [--warmup N] [--in FILE] [--out FILE]
//                       [--dir DIR] [--] COMMAND [ARGS...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "timeit: %s\n", why.c_str());
  std::exit(2);
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct Run {
  double seconds = 0;
  long peakKb = 0;
  long faults = 0;
};

Run RunOnce(char** command, const std::string& in, const std::string& out, const std::string& dir) {
  const double start = Now();
  pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    int input = open(in.c_str(), O_RDONLY);
    int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) _exit(126);
    dup2(input, 0);
    dup2(output, 1);
    dup2(output, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Fail("lost the child");
  Run run;
  run.seconds = Now() - start;
  run.peakKb = usage.ru_maxrss;
  run.faults = usage.ru_minflt + usage.ru_majflt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(std::string(command[0]) + " ended with status " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
         " (output in " + out + ")");
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10, warmup = 1;
  std::string in = "/dev/null", out = "/dev/null", dir;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    const std::string opt = argv[arg];
    if (opt == "--") {
      ++arg;
      break;
    }
    if (arg + 1 >= argc) Fail("option " + opt + " needs a value");
    const std::string value = argv[++arg];
    if (opt == "--runs") {
      runs = std::atoi(value.c_str());
    } else if (opt == "--warmup") {
      warmup = std::atoi(value.c_str());
    } else if (opt == "--in") {
      in = value;
    } else if (opt == "--out") {
      out = value;
    } else if (opt == "--dir") {
      dir = value;
    } else {
      Fail("unknown option " + opt);
    }
  }
  if (arg >= argc || runs < 1 || warmup < 0) {
    Fail(
        "usage: corvane_timeit [--runs N] [--warmup N] [--in FILE] [--out FILE] [--dir DIR] "
        "COMMAND...");
  }
  char** command = argv + arg;
  for (int i = 0; i < warmup; ++i) RunOnce(command, in, out, dir);
  std::vector<double> times;
  std::vector<long> faults;
  long peakKb = 0;
  for (int i = 0; i < runs; ++i) {
    const Run run = RunOnce(command, in, out, dir);
    times.push_back(run.seconds);
    faults.push_back(run.faults);
    peakKb = std::max(peakKb, run.peakKb);
  }
  std::sort(times.begin(), times.end());
  const double median = times.size() % 2 == 1
                            ? times[times.size() / 2]
                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  std::sort(faults.begin(), faults.end());
  std::printf("%.6f %.6f %ld %ld\n", median, times.front(), peakKb, faults[faults.size() / 2]);
  return 0;
}
