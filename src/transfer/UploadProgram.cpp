#include "transfer/UploadProgram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ConsoleCodec.h"
#include "platform/EventLog.h"
#include "platform/MachineConfig.h"
#include "platform/NodeLock.h"
#include "platform/SideProgram.h"
#include "platform/dos/DosFiles.h"
#include "session/SessionState.h"

namespace {

struct NotedUpload {
  std::string dosPath;  // CP437
  int32_t size = 0;
  std::string description;  // CP437
  bool sysopOnly = false;
};

std::vector<NotedUpload> noted;

std::string Utf8(std::string_view cp437) {
  std::string text;
  for (char c : cp437) AppendCp437AsUtf8(static_cast<uint8_t>(c), &text);
  return text;
}

// A line of the program's output as the event log takes it: printable
// ASCII kept, any other byte a "?".
std::string Printable(std::string_view line) {
  std::string text;
  for (char c : line) text += c >= 32 && c < 127 ? c : '?';
  return text;
}

std::string Seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

std::string Outcome(const SideProgramRun& run, int limit) {
  if (run.startError != 0) return std::string("cannot be run: ") + std::strerror(run.startError);
  if (run.timeRanOut) {
    return "not done within its " + std::to_string(limit) +
           " s: ended (SIGHUP, then SIGKILL) after " + Seconds(run.elapsedMs);
  }
  if (run.signal != 0) {
    return "ended by signal " + std::to_string(run.signal) + " after " + Seconds(run.elapsedMs);
  }
  if (run.exitCode < 0) return "ended after " + Seconds(run.elapsedMs) + ", exit status unknown";
  return "exit status " + std::to_string(run.exitCode) + " after " + Seconds(run.elapsedMs);
}

void LogOutput(const SideProgramRun& run) {
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    LogEvent("upload program output: " +
             Printable(std::string_view(run.output).substr(start, end - start)));
    start = end + 1;
  }
  if (run.dropped > 0) {
    LogEvent("upload program output: " + std::to_string(run.dropped) + " more bytes not kept");
  }
}

void RunFor(const NotedUpload& upload) {
  const MachineConfig& machine = Machine();
  std::string hostPath;
  if (DosExistingHostPath(upload.dosPath, &hostPath) != 0) {
    LogEvent("upload program: not run for " + upload.dosPath + ": the file is no longer there");
    return;
  }
  std::vector<std::string> words = machine.uploadProgram;
  words.push_back(hostPath);
  const bool numbered = Session.DoorInfo.Kind != DoorInfoKind::kDorInfo;
  const std::vector<std::string> env = {
      "CORVANE_FILE=" + hostPath,
      "CORVANE_DOS_FILE=" + Utf8(upload.dosPath),
      "CORVANE_SIZE=" + std::to_string(upload.size),
      "CORVANE_DESCRIPTION=" + Utf8(upload.description),
      std::string("CORVANE_SYSOP_ONLY=") + (upload.sysopOnly ? "1" : "0"),
      "CORVANE_CALLER=" + Utf8(Session.UserName.View()),
      "CORVANE_USER_NUMBER=" + (numbered ? std::to_string(Session.UserId) : std::string()),
      "CORVANE_NODE=" + NodeLockDir(),
  };
  const int limit = machine.uploadTimeoutSeconds;
  const std::string dir = NodeLockDir().empty() ? std::string(".") : NodeLockDir();
  const SideProgramRun run = RunSideProgram(words, env, dir, static_cast<uint32_t>(limit));
  LogEvent("upload program " + machine.uploadProgram[0] + " for " + upload.dosPath + ": " +
           Outcome(run, limit));
  LogOutput(run);
}

}  // namespace

void NoteCreditedUpload(const XferLogRecord& record, const TransferFileInfo& info) {
  if (Machine().uploadProgram.empty()) return;
  NotedUpload upload;
  upload.dosPath = std::string(record.Path().View());
  upload.size = info.FileSize;
  // The description as the caller gave it, without the blanks that pad it
  // to the file list's column.
  std::string_view description = info.Description.View();
  while (!description.empty() && description.back() == ' ') description.remove_suffix(1);
  upload.description = std::string(description);
  upload.sysopOnly = info.SysopOnlyUpload;
  noted.push_back(upload);
}

void RunUploadPrograms() {
  std::vector<NotedUpload> uploads;
  uploads.swap(noted);
  for (const NotedUpload& upload : uploads) RunFor(upload);
}
