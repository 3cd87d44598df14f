#include "terminal/CallerLog.h"

#include "base/BoundedText.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/DoorConfig.h"
#include "session/DoorDirs.h"

namespace {
constexpr std::string_view kCallersLog = "Callers.log";
}

// The BBS owns Callers.log: the door only ever appends to it. A new BBS may
// not have one yet; the first line starts it.
void AppendCallersLog(std::string_view line, std::size_t maxLength) {
  ChangeToDir(Config.BbsDir, "AppendCallersLog");
  if (maxLength > Text255::kCapacity) maxLength = Text255::kCapacity;
  BoundedText<Text255::kCapacity + 2> record = line.substr(0, maxLength);
  record += "\r\n";
  CheckDos(DosAppend(kCallersLog, record), "AppendCallersLog", kCallersLog);
  ChangeToDoorDir("AppendCallersLog");
}
