// The door's pass over its transfer log on its own: started in a door
// directory (Machine.cfg, Corvane.cfg, the door information file, Corbim.log)
// it comes up as the door does for a local session, then reads the log,
// verifies and credits every record and writes the door information file
// back, as after a transfer.
#include "handover/DoorInfo.h"
#include "handover/Startup.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "serial/ComPort.h"
#include "session/DoorConfig.h"
#include "session/SessionState.h"
#include "transfer/TransferLog.h"

int main() {
  StartSession();
  ProcessTransferLog();
  ComClose(Session.PortNumber, false);
  PlatformExit(0);
}
