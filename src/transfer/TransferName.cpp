#include "transfer/TransferName.h"

#include "platform/MachineConfig.h"

bool ZmodemTransfers() { return Machine().transfer == TransferMode::kZmodem; }

std::string_view TransferName() { return ZmodemTransfers() ? "ZMODEM" : "Bimodem"; }
