#pragma once
// The pass over the transfer log after a transfer: verify, credit, write back.
#include <cstdint>
#include <string_view>
#include "transfer/Verify.h"
#include "transfer/XferLogRecord.h"

void ProcessTransferLog();

// False, after showing the no-transfer notice, when Corbim.log is empty.
bool CheckTransferLog();

// Adds a found file's record to the file list or the sysop logs, to the run
// totals and, when the sysop asked for it, to the caller log.
void CreditLogRecord(const XferLogRecord& record, TransferFileInfo& info);

// Eight blanks, the name text and the event text, cut to 70, in Callers.log.
void LogTransferEvent(std::string_view nameText, std::string_view eventText);

// The kilobyte figure of a byte total: 1 to 1000 bytes is 1 K, more is whole
// 1000-byte kilobytes; a total of 0 (or less) keeps the figure it had.
int32_t KilobyteFigure(int32_t bytes, int32_t kept);
