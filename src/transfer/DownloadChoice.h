#pragma once
// The downloads a caller chooses in the door before a ZMODEM transfer, and
// whether he will also upload in the same visit to the transfer program.
#include <cstdint>
#include <vector>
#include "base/BoundedText.h"

struct ChosenDownload {
  int16_t Area = 0;         // the area's line in Corfiles.cfg, 1 for the first
  BoundedText<79> DosPath;  // the file's DOS path, as a Corbim.log record names it
  BoundedText<12> Name;     // the file's name as found on the disk
  uint32_t Size = 0;        // bytes, as the directory search found them
};

// Asks which files to download (names with * and ?), shows what matched in
// the areas the caller may use, refuses a choice past his limits and lets
// him choose again, and returns what he confirmed: empty for no downloads.
std::vector<ChosenDownload> ChooseDownloads();

// Asks whether the caller will also upload in this transfer.
bool AskAlsoUpload();
