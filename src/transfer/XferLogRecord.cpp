#include "transfer/XferLogRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"

namespace {

constexpr std::size_t kPathOffset = 9;
constexpr std::size_t kDescriptionOffset = 89;
constexpr std::size_t kDescriptionWidth = 80;

std::string_view Field(const XferLogRecord& record, std::size_t offset, std::size_t width) {
  return {reinterpret_cast<const char*>(record.raw) + offset, width};
}

}  // namespace

// The path is plain characters without a length byte: it ends at the first
// NUL, and the blanks the field may be filled with are not part of it.
BoundedText<79> XferLogRecord::Path() const {
  std::string_view path = Field(*this, kPathOffset, kPathWidth);
  const std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
  return path;
}

std::string_view XferLogRecord::PathField() const { return Field(*this, kPathOffset, kPathWidth); }

BoundedText<80> XferLogRecord::Description() const {
  return Field(*this, kDescriptionOffset, kDescriptionWidth);
}

XferLogRecord MakeXferLogRecord(char direction, std::string_view path, char status,
                                std::string_view description) {
  XferLogRecord record;
  std::memset(record.raw, ' ', sizeof record.raw);
  record.raw[8] = static_cast<uint8_t>(direction);
  std::memset(record.raw + kPathOffset, 0, XferLogRecord::kPathWidth);
  // An empty view may hold no pointer at all, which memcpy must not get.
  if (!path.empty()) {
    std::memcpy(record.raw + kPathOffset, path.data(),
                std::min(path.size(), XferLogRecord::kPathWidth));
  }
  record.raw[88] = static_cast<uint8_t>(status);
  if (!description.empty()) {
    std::memcpy(record.raw + kDescriptionOffset, description.data(),
                std::min(description.size(), kDescriptionWidth));
  }
  return record;
}

// Only whole records count: a record the transfer program did not finish
// writing is left unread.
bool ReadXferLogRecord(DosFileReader& file, XferLogRecord* record) {
  std::size_t filled = 0;
  while (filled < kXferLogRecordSize) {
    std::size_t got = 0;
    CheckDos(file.Read(record->raw + filled, kXferLogRecordSize - filled, &got),
             "ReadXferLogRecord", "Corbim.log");
    if (got == 0) return false;
    filled += got;
  }
  return true;
}
