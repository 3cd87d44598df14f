/*
 * Runs one caller's visit as a fixed sequence, with the session started before anything reads it.
 */
#include "door/Door.h"

#include "areas/FileArea.h"
#include "handover/Screens.h"
#include "handover/Startup.h"
#include "menus/Menus.h"
#include "session/SessionState.h"
#include "terminal/Input.h"
#include "transfer/Limits.h"

[[noreturn]] void DoorMain() {
  StartSession();
  LoadDefaultArea();
  WriteAreaPathList();

  CheckDailyDownloads();
  // Port 0 means local use, also set when the baud rate is 0.
  if (Session.PortNumber != 0) CheckCarrier();
  WelcomeScreen();
  WaitForEnter();
  CheckRatio();
  RunMenus();
  // Must not return: DoorMain is [[noreturn]].
  ReturnToBbs();
}
