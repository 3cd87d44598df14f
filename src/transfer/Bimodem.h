#pragma once
// Running the outside transfer program while the call is held.

#include "base/BoundedText.h"

bool RunBimodem();  // whether a transfer was run
void TruncateTransferLog();
// Blank lines, the receive ring emptied of what the transfer left, and
// "Updating Your Records" on both screens: what comes after every transfer.
void ShowUpdatingRecords();

// "/", byte 0x10, " Corbim.log/T ", the minutes left right-aligned in 3,
// "/B " and the speed text cut to 4: what the transfer program is told.
BoundedText<80> BimodemCommandTail();
