#include "platform/SideProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Process.h"
#include "platform/ProgramGroup.h"

extern char** environ;

namespace {

// The door's environment with env's variables over it.
std::vector<std::string> Environment(const std::vector<std::string>& env) {
  std::vector<std::string> all;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : env)
      replaced = replaced || added.compare(0, name.size(), name) == 0;
    if (!replaced) all.push_back(entry);
  }
  all.insert(all.end(), env.begin(), env.end());
  return all;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void StartChild(std::vector<std::string> words, std::vector<std::string> env,
                             const std::string& dir, int output, int report) {
  setpgid(0, 0);
  const int nullFd = open("/dev/null", O_RDONLY);
  if (nullFd >= 0) dup2(nullFd, 0);
  dup2(output, 1);
  dup2(output, 2);
  HangUpSignalsToDefault();
  signal(SIGPIPE, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  int error = 0;
  if (chdir(dir.c_str()) != 0) {
    error = errno;
  } else {
    std::vector<char*> argv = Pointers(words);
    std::vector<char*> envp = Pointers(env);
    execvpe(argv[0], argv.data(), envp.data());
    error = errno;
  }
  ssize_t unused = write(report, &error, sizeof error);
  (void)unused;
  _exit(127);
}

void Take(int fd, SideProgramRun* run, bool* open) {
  char block[4096];
  const ssize_t got = read(fd, block, sizeof block);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    *open = false;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(got);
  const std::size_t room = kSideOutputKept - std::min(kSideOutputKept, run->output.size());
  run->output.append(block, std::min(n, room));
  run->dropped += n - std::min(n, room);
}

}  // namespace

SideProgramRun RunSideProgram(const std::vector<std::string>& words,
                              const std::vector<std::string>& env, const std::string& dir,
                              uint32_t limitSeconds) {
  SideProgramRun run;
  if (words.empty()) {
    run.startError = ENOENT;
    return run;
  }
  const int64_t start = ProgramGroup::NowUs();
  int output[2];
  int report[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    run.startError = errno;
    return run;
  }
  if (pipe2(report, O_CLOEXEC) != 0) {
    run.startError = errno;
    close(output[0]);
    close(output[1]);
    return run;
  }
  const std::vector<std::string> all = Environment(env);
  const pid_t child = fork();
  if (child == 0) StartChild(words, all, dir, output[1], report[1]);
  close(output[1]);
  close(report[1]);
  if (child < 0) {
    run.startError = errno;
    close(output[0]);
    close(report[0]);
    return run;
  }
  setpgid(child, child);
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) run.startError = error;

  fcntl(output[0], F_SETFL, O_NONBLOCK);
  ProgramGroup group(child, start + int64_t(limitSeconds) * 1000000);
  bool open = true;
  while (!group.Ended()) {
    pollfd fds[3];
    nfds_t n = 0;
    if (open) fds[n++] = {output[0], POLLIN, 0};
    if (group.EndedFd() >= 0) fds[n++] = {group.EndedFd(), POLLIN, 0};
    if (HangUpWakeFd() >= 0) fds[n++] = {HangUpWakeFd(), POLLIN, 0};
    poll(fds, n, group.TimeoutMs(ProgramGroup::NowUs()));
    const bool outputPolled = open;
    if (outputPolled && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
      Take(output[0], &run, &open);
    group.Watch(ProgramGroup::NowUs());
  }
  group.EndTheRest();
  // What it wrote before it ended; a descendant that left its group and
  // still holds the pipe is not waited for.
  while (open) {
    const std::size_t before = run.output.size() + run.dropped;
    Take(output[0], &run, &open);
    if (run.output.size() + run.dropped == before) break;
  }
  close(output[0]);
  run.timeRanOut = group.TimeRanOut();
  run.exitCode = group.ExitCode(&run.signal);
  run.elapsedMs = (ProgramGroup::NowUs() - start) / 1000;
  return run;
}
