#pragma once
// Running the outside transfer program while the call is held.

bool RunBimodem();   // whether a transfer was run
void TruncateTransferLog();
