#pragma once
// A BBS volume on GlusterFS, as nodes on several machines share it: a
// server and two client machines, each a network namespace of its own on a
// bridge in a fourth (the LAN), with addresses only inside them. glusterd
// runs in the server's namespace with its working directory in a scratch
// folder and serves one brick; each client namespace mounts the volume over
// FUSE. Everything started is ended by its process id when the rig goes,
// also when a test fails; what an earlier, killed run left is cleared first.
#include <sys/types.h>

#include <string>
#include <vector>

class GlusterVolume {
 public:
  // Empty when this machine can run the rig, else one line saying why not.
  static std::string WhyNot();

  GlusterVolume();
  ~GlusterVolume();
  GlusterVolume(const GlusterVolume&) = delete;
  GlusterVolume& operator=(const GlusterVolume&) = delete;

  // Namespaces, glusterd, the volume with the options the door needs, and
  // both mounts. False (with error() saying what) when a step failed.
  bool Start();
  const std::string& error() const { return error_; }

  // Where client machine 1 or 2 has the volume mounted, and the namespace
  // path a process joins to run on that machine.
  const std::string& mount(int client) const { return mounts_[client - 1]; }
  std::string netns(int client) const;
  // The brick's directory on the server: what the volume holds, readable
  // even while the brick process is down.
  std::string brick() const { return scratch_ + "/brick"; }

  // Ends the brick process (as a crashed or powered-off file server) and
  // waits until it is gone.
  bool StopBrick();
  // Brings the brick back as the guide says (`gluster volume start bbs
  // force`) and waits for its new process; the clients find it again by
  // themselves, without a remount.
  bool RestartBrick();
  // Sets one volume option (`gluster volume set bbs NAME VALUE`).
  bool SetOption(const std::string& name, const std::string& value);

 private:
  bool Ip(const std::string& args);
  bool Gluster(const std::string& args);
  bool Mount(int client);
  pid_t ReadBrickPid() const;

  std::string prefix_;   // namespace names start with it
  std::string scratch_;  // glusterd's working directory, brick, mounts, logs
  std::string error_;
  std::vector<std::string> namespaces_;
  std::vector<std::string> mounts_;
  pid_t glusterd_ = -1;
  pid_t brick_ = -1;
  std::string brickSocket_;
  std::vector<pid_t> clients_;
};
