// Machine.cfg as the machine finds it in the start directory: its name
// matched as DOS matches a name, the file read whole and within bounds.
#include "platform/dos/MachineFile.h"

#include <strings.h>

#include <cstring>

#include "platform/dos/HostDir.h"
#include "platform/dos/SmallFile.h"

namespace {

// The name of Machine.cfg in dir as it is on disk, or empty.
std::string FindConfigFile(const std::string& dir) {
  HostDirReader d(dir.c_str());
  std::string found;
  while (const char* entry = d.Next()) {
    if (std::strcmp(entry, "Machine.cfg") == 0) return entry;
    if (found.empty() && strcasecmp(entry, "Machine.cfg") == 0) found = entry;
  }
  return found;
}

}  // namespace

bool LoadMachineConfig(const std::string& startDir, MachineConfig* config, std::string* error) {
  MachineConfig loaded;
  // The name as written is opened first; only when no file has it is the
  // directory searched for another spelling.
  std::string name = "Machine.cfg";
  std::string text, why;
  bool missing = false;
  bool read = ReadSmallFile(startDir + "/" + name, kMachineConfigMaxBytes, &text, &why, &missing);
  if (!read && missing) {
    name = FindConfigFile(startDir);
    missing = name.empty();
    if (!missing) read = ReadSmallFile(startDir + "/" + name, kMachineConfigMaxBytes, &text, &why);
  }
  if (!missing && !read) {
    *error = name + ": " + why;
    return false;
  }
  // With no file, the defaults and what the command line sets.
  if (!ParseMachineConfig(text, &loaded, error)) return false;
  for (DriveSetting& drive : loaded.drives) {
    if (drive.hostDir[0] != '/') drive.hostDir = startDir + "/" + drive.hostDir;
  }
  if (!loaded.hangupFile.empty() && loaded.hangupFile[0] != '/') {
    loaded.hangupFile = startDir + "/" + loaded.hangupFile;
  }
  if (!loaded.ledger.empty() && loaded.ledger[0] != '/') {
    loaded.ledger = startDir + "/" + loaded.ledger;
  }
  if (!loaded.consoleFile.empty() && loaded.consoleFile[0] != '/') {
    loaded.consoleFile = startDir + "/" + loaded.consoleFile;
  }
  if (!loaded.log.empty() && loaded.log != "stderr" && loaded.log[0] != '/') {
    loaded.log = startDir + "/" + loaded.log;
  }
  // A program path with a slash is the start directory's; a bare name is
  // looked up on PATH when it runs.
  for (std::string* program : {&loaded.szProgram, &loaded.rzProgram}) {
    if (program->find('/') != std::string::npos && (*program)[0] != '/')
      *program = startDir + "/" + *program;
  }
  *config = loaded;
  return true;
}
