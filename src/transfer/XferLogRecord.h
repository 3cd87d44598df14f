#pragma once
// One 236-byte record of the transfer program's log, Corbim.log.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "base/BoundedText.h"

constexpr std::size_t kXferLogRecordSize = 236;

struct XferLogRecord {
  static constexpr std::size_t kPathWidth = 79;
  uint8_t raw[kXferLogRecordSize] = {};

  char Direction() const { return static_cast<char>(raw[8]); }  // 'R' upload, 'S' download
  char Status() const {
    return static_cast<char>(raw[88]);
  }                                     // ' ' completed, 'D' finished, 'A' aborted
  BoundedText<79> Path() const;         // up to the first NUL, trailing blanks dropped
  BoundedText<80> Description() const;  // the recorded description field as stored
  // The path's whole field (kPathWidth bytes) as the program wrote it, NULs and what
  // follows them included: what the door shows of a file it did not find.
  std::string_view PathField() const;
};

// A record as the transfer program writes one: the path cut to 79 and the
// description to 80 (blank-padded), the bytes not interpreted blank.
XferLogRecord MakeXferLogRecord(char direction, std::string_view path, char status,
                                std::string_view description = {});

// Reads a log as whole records; a trailing partial record is ignored.
class DosFileReader;
bool ReadXferLogRecord(DosFileReader& file, XferLogRecord* record);  // false at the end
