/*
 * Prints what one client mount of a GlusterFS volume reads shortly after another has changed the
 * same file. Only the volume's start is asserted, so the result is in the printed text. The first
 * test takes volume options from OPTS and compares two ways of writing; the second makes a further
 * mount with the options in GOPTS.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <cstdio>
#include <string>
#include "cluster/GlusterVolume.h"

// Gives "ERR" for an empty file as well as for a failed open or read.
static std::string ReadVia(const std::string& p) {
  int fd = open(p.c_str(), O_RDONLY); char b[200]; ssize_t n = read(fd, b, sizeof b); close(fd);
  return n > 0 ? std::string(b, n) : "ERR";
}
static void WriteInPlace(const std::string& p, const std::string& t) {
  int fd = open(p.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644); write(fd, t.data(), t.size()); close(fd);
}
// The name moves to a new file, so a reader must notice a changed directory entry, not just
// changed contents.
static void WriteRename(const std::string& p, const std::string& t) {
  WriteInPlace(p + ".tmp", t); rename((p + ".tmp").c_str(), p.c_str());
}

TEST(ZzExperiment, Coherence) {
  GlusterVolume v;
  ASSERT_TRUE(v.Start()) << v.error();
  const char* opts = getenv("OPTS");
  if (opts) {
    std::string o = opts;
    size_t at = 0;
    while (at < o.size()) {
      // "a=1,b=2" gives "a=1", then "b=2"; the last pair ends at the string's end.
      size_t sp = o.find(',', at); if (sp == std::string::npos) sp = o.size();
      std::string kv = o.substr(at, sp - at); size_t eq = kv.find('=');
      printf("set %s -> %d\n", kv.c_str(), v.SetOption(kv.substr(0, eq), kv.substr(eq + 1)));
      at = sp + 1;
    }
  }
  std::string a = v.mount(1) + "/f", b = v.mount(2) + "/f";
  for (int round = 0; round < 2; ++round) {
    bool inplace = round == 0;
    WriteInPlace(a, "port 2323\n");
    sleep(1);
    printf("[%s] b reads: %s", inplace ? "inplace" : "rename", ReadVia(b).c_str());
    for (int i = 0; i < 3; ++i) {
      // Every text is ten bytes, such as "port 2410" and its newline, so the file size never
      // betrays a change.
      std::string t = "port 24" + std::to_string(i) + std::to_string(round) + "\n";
      if (inplace) WriteInPlace(a, t); else WriteRename(a, t);
      usleep(200000);
      std::string got = ReadVia(b);
      printf("  wrote %s  b reads %s", t.c_str(), got.c_str());
      sleep(2);
      printf("  after 2 s b reads %s", ReadVia(b).c_str());
    }
  }
  fflush(stdout);
}

TEST(ZzExperiment, MountCmd) {
  GlusterVolume v;
  ASSERT_TRUE(v.Start()) << v.error();
  // ip netns exec takes the bare name, the part after the last slash.
  std::string ns = v.netns(2); ns = ns.substr(ns.rfind('/') + 1);
  std::string dir = v.mount(2) + "-guide";
  mkdir(dir.c_str(), 0755);
  std::string opts = getenv("GOPTS") ? getenv("GOPTS") : "attribute-timeout=0,entry-timeout=0";
  std::string cmd = "ip netns exec " + ns + " mount -t glusterfs -o " + opts + " 10.231.0.1:/bbs " + dir;
  printf("%s -> %d\n", cmd.c_str(), system(cmd.c_str()));
  // The bracket keeps grep from matching its own command line.
  system(("ps -eo pid,args | grep '[g]lusterfs.*" + dir + "'").c_str());
  std::string a = v.mount(1) + "/f", b = dir + "/f";
  WriteInPlace(a, "port 2323\n");
  printf("b reads: %s", ReadVia(b).c_str());
  WriteInPlace(a, "port 2400\n");
  usleep(300000);
  printf("b reads: %s", ReadVia(b).c_str());
  system(("umount " + dir).c_str());
  fflush(stdout);
}
