// The modem-line helper: flips modem control lines of ports 1 to 4 that
// have a line record. The door registers none, so it never writes.
#include "serial/ComPort.h"

#include "platform/hardware/UartRegisters.h"

namespace {

constexpr int kModemLineSlots = 4;

ModemLine* ModemLineTable[kModemLineSlots];

}  // namespace

void ModemLineInit() {
  for (ModemLine*& slot : ModemLineTable) slot = nullptr;
}

ModemLine* ModemLineLookup(uint8_t port) {
  if (port < 1 || port > kModemLineSlots) return nullptr;
  return ModemLineTable[port - 1];
}

bool ComToggleLines(uint8_t port, uint8_t bits) {
  ModemLine* line = ModemLineLookup(port);
  if (!line) return false;
  line->shadowMcr = (line->shadowMcr ^ bits) | UART_MCR_OUT2;
  DisableInterrupts();
  PortOut(line->base + UART_MCR, line->shadowMcr);
  EnableInterrupts();
  return true;
}
