#pragma once
// Writing down a credited upload: one line in the upload directory's
// Sffiles.bbs, or, for the sysop only, a six-line block in Callers.log and
// another in Heysysop.log.
#include "base/BoundedText.h"
#include "transfer/Verify.h"

// Brings the name, size and date texts into their column form in place.
// A size below 1,000,000 is six columns with a comma before the fourth;
// up to 9,999,999 it is the seven plain digits; a larger size is its plain
// digits in a wider field, moving the later columns to the right.
void FormatEntryFields(TransferFileInfo& info);

// The texts written, built from fields FormatEntryFields has formatted.
BoundedText<80> FileListEntryLine(const TransferFileInfo& info);
using SysopBlockText = BoundedText<400>;
SysopBlockText SysopBlock(const TransferFileInfo& info,
                          bool forCallersLog);  // six lines, each with CR LF

// Each writes its line or block in one append, so that several doors
// appending at once never tear each other's lines.
void AppendFileListEntry(TransferFileInfo& info);
void LogSysopUpload(TransferFileInfo& info);
