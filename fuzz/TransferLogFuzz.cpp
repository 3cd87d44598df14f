// Corbim.log, the transfer program's log: each whole record and the texts
// taken from it, neutralised and formatted as the file list takes them.
#include "FuzzRig.h"
#include "platform/DosFiles.h"
#include "session/RunTimeError.h"
#include "transfer/FileList.h"
#include "transfer/Verify.h"
#include "transfer/XferLogRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzrig::Spill("DOOR/Corbim.log", {reinterpret_cast<const char*>(data), size});
  fuzzrig::RunDoor([] {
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
  });
  return 0;
}
