#pragma once
// A small machine for the file-service tests: drives C and D on fresh
// temporary directories, the test started in C:\DOOR, no write faults.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/MachineConfig.h"
#include "platform/dos/DosFiles.h"
#include "platform/sim/Sim.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

inline void Spill(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class DosDrivesRig : public ::testing::Test {
 protected:
  void SetUp() override {
    TempPattern pattern("dosfiles");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = fs::canonical(pattern.path);
    fs::create_directories(root_ / "c" / "DOOR");
    fs::create_directories(root_ / "d" / "LOGS");
    old_ = fs::current_path();
    StartIn(root_ / "c" / "DOOR");
    SimSetWriteFaults({});
  }
  void TearDown() override {
    SimSetWriteFaults({});
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  // Brings the drives up again as if the door were started in dir.
  void StartIn(const fs::path& dir) {
    fs::current_path(dir);
    std::string error;
    ASSERT_TRUE(DosFilesInit(Drives(), &error)) << error;
  }
  MachineConfig Drives() const {
    MachineConfig config;
    config.drives = {{'C', (root_ / "c").string()}, {'D', (root_ / "d").string()}};
    return config;
  }
  fs::path C(const std::string& below) const { return root_ / "c" / below; }
  fs::path D(const std::string& below) const { return root_ / "d" / below; }
  // The host path a DOS path resolves to, below the test's root ("c/DOOR/X"),
  // or "error N".
  std::string Resolved(std::string_view dosPath) const {
    std::string host;
    if (int error = DosHostPath(dosPath, &host)) return "error " + std::to_string(error);
    std::string prefix = root_.string() + "/";
    return host.compare(0, prefix.size(), prefix) == 0 ? host.substr(prefix.size()) : host;
  }

  fs::path root_, old_;
};
