#pragma once
// Looking a transferred file up on disk, showing the result, and settling an
// upload's description.
#include <cstdint>
#include <string_view>
#include "base/BoundedText.h"
#include "transfer/XferLogRecord.h"

// The facts about the file of the current log record. One set per pass over
// the log, refilled for each record; a field keeps the value of the record
// before until it is set again.
struct TransferFileInfo {
  BoundedText<12> FoundName;  // the 8.3 name the directory search returned
  int32_t FileSize = 0;       // bytes; minus the DOS error after a failed search
  int16_t FileYear = 0;       // the year's last two digits
  int16_t FileMonth = 0;
  int16_t FileDay = 0;
  BoundedText<12> NameText;
  // Room for every digit of a 32-bit size: a size that does not fit the
  // seven columns widens the field instead of losing digits.
  BoundedText<11> SizeText;
  BoundedText<2> YearText;
  BoundedText<2> MonthText;
  BoundedText<2> DayText;
  BoundedText<40> Description;
  bool SysopOnlyUpload = false;  // the description starts with a backslash
};

// Every byte below 32 and byte 127 of an uploader's text becomes a blank, so
// that no terminal control reaches a screen, a log or a file list.
template <std::size_t N>
BoundedText<N> Neutralised(std::string_view text) {
  BoundedText<N> out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    out += (b < 32 || b == 127) ? ' ' : c;
  }
  return out;
}

// Whether a recorded path names a file plainly: every name part present,
// none of them "." or "..".
bool PlainRecordedPath(std::string_view path);

// The first match of the path on disk: name, size and date. A failed search
// sets only FileSize, to minus the DOS error.
void LookUpFile(std::string_view path, TransferFileInfo& info);

// Sets the name, size and date texts from what the search found.
void SetFileTexts(TransferFileInfo& info);

// Looks the record's file up, shows the result on both screens and, for an
// upload, settles its description. False when the file is not on disk (or
// is empty): the record is then passed over.
bool VerifyTransfer(const XferLogRecord& record, TransferFileInfo& info);

// Asks the caller for a description and leaves it in info.Description.
void AskDescription(TransferFileInfo& info);

void TitleCaseDescription(TransferFileInfo& info);
