#pragma once
// The pass over the transfer log after a transfer: verify, credit, write back.

void ProcessTransferLog();
