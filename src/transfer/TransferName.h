#pragma once
// Which transfer key B makes, and the name the caller's texts give it.
#include <string_view>

// True under "transfer = zmodem": the door runs sz and rz itself.
bool ZmodemTransfers();

// "ZMODEM" under that mode, else "Bimodem", the program the caller starts.
std::string_view TransferName();
