#include "cluster/GlusterVolume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Exec.h"
#include "support/FileBytes.h"
#include "support/HostDoor.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVolume = "bbs";
constexpr const char* kServer = "10.231.0.1";
// The guide's mount options (see "Nodes on several machines").
constexpr const char* kMountOptions = "attribute-timeout=0,entry-timeout=0,auto-invalidation=on";
// Names carry the test process's id, so that a later run can tell what a
// killed run left behind from what a run going on now holds.
constexpr const char* kNamespacePrefix = "corvgl";
constexpr const char* kScratchPrefix = "/tmp/corvane-gluster-";

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void SleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

bool Alive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  const std::string text = FileBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

// Starts argv in the network namespace at netns (the test's own when
// empty), its output appended to log.
pid_t Spawn(const std::string& netns, const std::vector<std::string>& argv,
            const std::string& log) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!netns.empty()) {
    int ns = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(126);
  }
  int null = open("/dev/null", O_RDONLY);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (null < 0 || out < 0) _exit(126);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
  ExecOrExit(argv, 127);
}

// The exit code of a child of ours, or -1 once it had to be killed after ms.
int WaitChild(pid_t pid, int ms) {
  const long deadline = NowMs() + ms;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    SleepMs(20);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends one process we started: asked first, killed after five seconds.
void End(pid_t pid, bool ourChild) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (long deadline = NowMs() + 5000; Alive(pid) && NowMs() < deadline;) SleepMs(20);
  if (Alive(pid)) kill(pid, SIGKILL);
  if (ourChild) {
    waitpid(pid, nullptr, 0);
  } else {
    for (long deadline = NowMs() + 5000; Alive(pid) && NowMs() < deadline;) SleepMs(20);
  }
}

std::string Words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The id in a name made as PREFIX + id + "-" + rest, or 0.
pid_t OwnerOf(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  return static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
}

ino_t NetnsInode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The processes whose network namespace is the one at path.
std::vector<pid_t> ProcessesIn(const std::string& path) {
  std::vector<pid_t> found;
  const ino_t inode = NetnsInode(path);
  DIR* proc = opendir("/proc");
  if (proc == nullptr || inode == 0) {
    if (proc) closedir(proc);
    return found;
  }
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    if (NetnsInode("/proc/" + std::string(entry->d_name) + "/ns/net") == inode)
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

void UnmountUnder(const std::string& dir) {
  std::ifstream mounts("/proc/self/mounts");
  std::vector<std::string> under;
  for (std::string line; std::getline(mounts, line);) {
    std::vector<std::string> fields = Split(line);
    if (fields.size() > 1 && fields[1].compare(0, dir.size(), dir) == 0) under.push_back(fields[1]);
  }
  for (const std::string& at : under) {
    if (umount2(at.c_str(), 0) != 0) umount2(at.c_str(), MNT_DETACH);
  }
}

bool Mounted(const std::string& at) {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::vector<std::string> fields = Split(line);
    if (fields.size() > 2 && fields[1] == at && fields[2] == "fuse.glusterfs") return true;
  }
  return false;
}

// What a run that was killed before its clean-up left: its daemons (found
// by the namespace they run in), mounts, namespaces and scratch folder.
void ClearEarlierRuns() {
  if (DIR* run = opendir("/run/netns")) {
    std::vector<std::string> stale;
    while (dirent* entry = readdir(run)) {
      pid_t owner = OwnerOf(entry->d_name, kNamespacePrefix);
      if (owner > 0 && !Alive(owner)) stale.push_back(entry->d_name);
    }
    closedir(run);
    for (const std::string& name : stale) {
      for (pid_t pid : ProcessesIn("/run/netns/" + name)) End(pid, false);
    }
    for (const std::string& name : stale) {
      pid_t ip = Spawn("", {"ip", "netns", "del", name}, "/dev/null");
      WaitChild(ip, 10000);
    }
  }
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    const std::string path = entry.path().string();
    pid_t owner = OwnerOf(path, kScratchPrefix);
    if (owner <= 0 || Alive(owner)) continue;
    UnmountUnder(path + "/");
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

}  // namespace

std::string GlusterVolume::WhyNot() {
  if (geteuid() != 0) return "needs root (network namespaces, FUSE mounts)";
  if (!HaveTool("glusterd") || !HaveTool("gluster") || !HaveTool("glusterfs") ||
      !HaveTool("mount.glusterfs")) {
    return "GlusterFS is not installed";
  }
  if (!HaveTool("ip")) return "iproute2 (ip) is not installed";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse on this machine";
  pid_t probe = fork();
  if (probe == 0) _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
  if (WaitChild(probe, 10000) != 0) return "network namespaces cannot be made here";
  return "";
}

GlusterVolume::GlusterVolume() : prefix_(kNamespacePrefix + std::to_string(getpid()) + "-") {
  ClearEarlierRuns();
  std::string pattern = kScratchPrefix + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) scratch_ = pattern;
  mounts_ = {scratch_ + "/client1", scratch_ + "/client2"};
}

GlusterVolume::~GlusterVolume() {
  for (const std::string& at : mounts_) {
    if (Mounted(at) && umount2(at.c_str(), 0) != 0) umount2(at.c_str(), MNT_DETACH);
  }
  for (pid_t client : clients_) End(client, false);
  // A clean stop lets glusterd take down the brick and its socket; the
  // brick is ended by its id all the same.
  if (glusterd_ > 0 && Alive(brick_)) Gluster(std::string("volume stop ") + kVolume + " force");
  End(brick_, false);
  End(glusterd_, true);
  if (!brickSocket_.empty()) unlink(brickSocket_.c_str());
  for (const std::string& ns : namespaces_) {
    for (pid_t pid : ProcessesIn("/run/netns/" + ns)) End(pid, false);
    Ip("netns del " + ns);
  }
  if (!scratch_.empty()) {
    // The brick's own log, which glusterd names after the brick's path.
    std::string brickLog = brick().substr(1);
    std::replace(brickLog.begin(), brickLog.end(), '/', '-');
    brickLog = "/var/log/glusterfs/bricks/" + brickLog + ".log";
    unlink(brickLog.c_str());
    UnmountUnder(scratch_ + "/");
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }
}

std::string GlusterVolume::netns(int client) const {
  return "/run/netns/" + prefix_ + "c" + std::to_string(client);
}

bool GlusterVolume::Ip(const std::string& args) {
  std::vector<std::string> argv = Split(args);
  argv.insert(argv.begin(), "ip");
  if (WaitChild(Spawn("", argv, scratch_ + "/log/setup.log"), 10000) == 0) return true;
  error_ = "ip " + args + " failed (see " + scratch_ + "/log/setup.log)";
  return false;
}

bool GlusterVolume::Gluster(const std::string& args) {
  std::vector<std::string> argv = {"gluster", "--mode=script",
                                   "--glusterd-sock=" + scratch_ + "/glusterd.socket",
                                   "--log-file=" + scratch_ + "/log/cli.log"};
  for (const std::string& w : Split(args)) argv.push_back(w);
  const std::string server = "/run/netns/" + prefix_ + "srv";
  if (WaitChild(Spawn(server, argv, scratch_ + "/log/gluster.out"), 60000) == 0) return true;
  error_ = Words(argv) + " failed (see " + scratch_ + "/log/gluster.out)";
  return false;
}

bool GlusterVolume::Start() {
  if (scratch_.empty()) {
    error_ = "no scratch folder";
    return false;
  }
  for (const char* dir : {"/wd", "/run", "/log", "/brick", "/client1", "/client2"})
    fs::create_directories(scratch_ + dir);

  // The LAN: a bridge in a namespace of its own, one veth from each machine.
  for (const char* name : {"lan", "srv", "c1", "c2"}) {
    if (!Ip("netns add " + prefix_ + name)) return false;
    namespaces_.push_back(prefix_ + name);
    if (!Ip("-n " + prefix_ + name + " link set lo up")) return false;
  }
  const std::string lan = "-n " + prefix_ + "lan ";
  if (!Ip(lan + "link add lan0 type bridge") || !Ip(lan + "link set lan0 up")) return false;
  int host = 1;
  for (const char* name : {"srv", "c1", "c2"}) {
    const std::string machine = prefix_ + name;
    const std::string address = "10.231.0." + std::to_string(host++) + "/24";
    if (!Ip(lan + "link add to-" + std::string(name) + " type veth peer name eth0 netns " +
            machine) ||
        !Ip(lan + "link set to-" + std::string(name) + " master lan0 up") ||
        !Ip("-n " + machine + " addr add " + address + " dev eth0") ||
        !Ip("-n " + machine + " link set eth0 up")) {
      return false;
    }
  }

  // glusterd with everything it keeps in the scratch folder.
  std::ofstream(scratch_ + "/glusterd.vol") << "volume management\n"
                                               "    type mgmt/glusterd\n"
                                               "    option working-directory "
                                            << scratch_
                                            << "/wd\n"
                                               "    option run-directory "
                                            << scratch_
                                            << "/run\n"
                                               "    option glusterd-sockfile "
                                            << scratch_
                                            << "/glusterd.socket\n"
                                               "    option transport-type socket\n"
                                               "    option transport.socket.listen-port 24007\n"
                                               "    option ping-timeout 0\n"
                                               "    option event-threads 1\n"
                                               "end-volume\n";
  glusterd_ = Spawn(
      "/run/netns/" + prefix_ + "srv",
      {"glusterd", "-N", "-f", scratch_ + "/glusterd.vol", "-l", scratch_ + "/log/glusterd.log"},
      scratch_ + "/log/glusterd.out");
  bool up = false;
  for (long deadline = NowMs() + 30000; !up && NowMs() < deadline && Alive(glusterd_);) {
    up = access((scratch_ + "/glusterd.socket").c_str(), F_OK) == 0 && Gluster("volume list");
    if (!up) SleepMs(200);
  }
  if (!up) {
    error_ = "glusterd did not come up (see " + scratch_ + "/log/glusterd.log)";
    return false;
  }

  // The options the door's appends need; see the guide.
  const std::string volume = kVolume;
  if (!Gluster("volume create " + volume + " " + kServer + ":" + brick() + " force") ||
      !Gluster("volume set " + volume + " performance.write-behind off") ||
      !Gluster("volume set " + volume + " performance.stat-prefetch off") ||
      !Gluster("volume set " + volume + " performance.open-behind off") ||
      !Gluster("volume set " + volume + " performance.quick-read off") ||
      !Gluster("volume start " + volume)) {
    return false;
  }
  brick_ = ReadBrickPid();
  if (brick_ <= 0) {
    error_ = "no brick process";
    return false;
  }
  // The brick's control socket lives in the machine's /var/run/gluster
  // whatever the run directory; a brick that is killed leaves it there.
  std::ifstream cmdline("/proc/" + std::to_string(brick_) + "/cmdline");
  for (std::string arg, last; std::getline(cmdline, arg, '\0'); last = arg) {
    if (last == "-S") brickSocket_ = arg;
  }
  return Mount(1) && Mount(2);
}

bool GlusterVolume::Mount(int client) {
  // As the guide mounts it: mount -t glusterfs with the guide's options,
  // the client process then found by the namespace it runs in.
  const std::string& at = mount(client);
  const std::string options = std::string(kMountOptions) + ",log-file=" + scratch_ + "/log/client" +
                              std::to_string(client) + ".log";
  const int code = WaitChild(
      Spawn(netns(client),
            {"mount", "-t", "glusterfs", "-o", options, std::string(kServer) + ":/" + kVolume, at},
            scratch_ + "/log/client.out"),
      60000);
  for (pid_t pid : ProcessesIn(netns(client))) clients_.push_back(pid);
  struct stat st;
  if (code == 0 && Mounted(at) && stat(at.c_str(), &st) == 0) return true;
  error_ =
      "client " + std::to_string(client) + " did not mount the volume (see " + scratch_ + "/log)";
  return false;
}

pid_t GlusterVolume::ReadBrickPid() const {
  // glusterd writes the brick's id into the run directory as it starts it.
  const fs::path dir = scratch_ + "/run/vols/" + kVolume;
  for (long deadline = NowMs() + 30000; NowMs() < deadline; SleepMs(100)) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().extension() != ".pid") continue;
      std::ifstream in(entry.path());
      long pid = 0;
      if (in >> pid && pid > 0 && Alive(static_cast<pid_t>(pid))) return static_cast<pid_t>(pid);
    }
  }
  return -1;
}

bool GlusterVolume::StopBrick() {
  if (!Alive(brick_)) return false;
  kill(brick_, SIGKILL);
  for (long deadline = NowMs() + 10000; Alive(brick_) && NowMs() < deadline;) SleepMs(20);
  return !Alive(brick_);
}

bool GlusterVolume::RestartBrick() {
  if (Alive(brick_)) return true;
  if (!Gluster(std::string("volume start ") + kVolume + " force")) return false;
  brick_ = ReadBrickPid();
  if (brick_ <= 0) error_ = "no brick process after the restart";
  return brick_ > 0;
}

bool GlusterVolume::SetOption(const std::string& name, const std::string& value) {
  return Gluster(std::string("volume set ") + kVolume + " " + name + " " + value);
}

bool GlusterVolume::Command(const std::string& args, std::string* said) {
  const std::string out = scratch_ + "/log/command.out";
  unlink(out.c_str());
  std::vector<std::string> argv = {"gluster", "--mode=script",
                                   "--glusterd-sock=" + scratch_ + "/glusterd.socket",
                                   "--log-file=" + scratch_ + "/log/cli.log"};
  for (const std::string& w : Split(args)) argv.push_back(w);
  const bool ok = WaitChild(Spawn("/run/netns/" + prefix_ + "srv", argv, out), 60000) == 0;
  *said = FileBytes(out);
  return ok;
}
