// Corbim.log, the transfer program's log: each whole record and the texts
// taken from it, neutralised and formatted as the file list takes them, then
// the door's whole pass over the log in a local session, with files on disk
// for the records to find and the sysop typing descriptions.
#include <string>

#include "FuzzRig.h"
#include "handover/DoorInfo.h"
#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "transfer/FileList.h"
#include "transfer/TransferLog.h"
#include "transfer/Verify.h"
#include "transfer/XferLogRecord.h"

namespace {

void RecordTexts() {
  DosFileReader log;
  CheckDos(log.Open("Corbim.log"), "fuzz", "Corbim.log");
  XferLogRecord record;
  TransferFileInfo info;
  while (ReadXferLogRecord(log, &record)) {
    const BoundedText<79> path = record.Path();
    info.NameText = Neutralised<12>(path.View());
    info.Description = Neutralised<40>(record.Description().View());
    TitleCaseDescription(info);
    info.SysopOnlyUpload = !info.Description.View().empty() && info.Description.View()[0] == '\\';
    FormatEntryFields(info);
    (void)FileListEntryLine(info);
    (void)SysopBlock(info, true);
  }
  CheckDos(log.Close(), "fuzz", "Corbim.log");
}

void SetUpBbs() {
  static const std::string doorInfo = [] {
    std::string text = "7\r\nJOHN DOE\r\nx\r\nJOHN\r\n2400\r\nCOM0\r\n60\r\n";
    for (int line = 8; line <= 30; ++line) text += "10\r\n";
    return text;
  }();
  fuzzrig::Spill("DOOR/SFDOORS.DAT", doorInfo);
  fuzzrig::Spill("BBS/Callers.log", "");
  fuzzrig::Spill("BBS/Heysysop.log", "");
  fuzzrig::Spill("BBS/Sffiles.bbs", "");
  fuzzrig::Spill("BBS/GAME.ZIP", std::string(1500, 'g'));
  fuzzrig::Spill("BBS/EMPTY.ZIP", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzrig::Spill("DOOR/Corbim.log", {reinterpret_cast<const char*>(data), size});
  fuzzrig::RunDoor(RecordTexts);

  SetUpBbs();
  SimSetup setup;
  SimEvent keys;
  keys.kind = SimEvent::kLocalKeys;
  for (int i = 0; i < 40; ++i) keys.bytes += "A game of falling blocks\r";
  setup.events.push_back(keys);
  fuzzrig::RunDoor(
      [] {
        Config.DoorType = "DOOR";
        Config.UploadListDir = "C:\\BBS";
        Config.LogTransfers = true;
        Config.TitleCaseDescriptions = true;
        ReadDoorInfo();
        ProcessTransferLog();
      },
      setup);
  return 0;
}
