#pragma once
// Key B under "transfer = zmodem": the door itself sends what the caller
// chose with sz and receives his uploads with rz, and records both in
// Corbim.log for the pass that credits them.
#include <vector>
#include "transfer/DownloadChoice.h"

// Key B in the ZMODEM mode: the checks of every transfer, the caller's
// choice of downloads and of an upload, then the transfer. Returns as
// RunBimodem does: false when the caller has no minutes left.
bool RunZmodem();

// The transfer itself once chosen: downloads first, in one sz batch, then
// rz when upload is set; Corbim.log then holds a record for each file and
// the pass credits them.
void RunZmodemTransfer(const std::vector<ChosenDownload>& downloads, bool upload);
