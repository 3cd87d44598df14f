#pragma once
// The one record of the whole run: the caller's values from the door
// information file, the run totals of the transfers, and the watch state.
#include <cstdint>
#include "areas/FileArea.h"
#include "platform/Clock.h"
#include "session/BoundedText.h"

// The lines of the door information file that the door only keeps and
// writes back. They are kept whole (up to the 30 characters a line is read
// at), so that the BBS gets back what it wrote.
struct CarriedLines {
  BoundedText<30> line3, line8, line9, line14, line15, line16, line22, line23, line24;
  bool line17 = true;
  bool line18 = true;
};

struct SessionState {
  int16_t UserId = 0;
  BoundedText<30> UserName;
  BoundedText<15> ShortName;
  BoundedText<4> BaudText;       // what the door uses (the command tail)
  BoundedText<30> BaudLine;      // line 5 whole, for the write-back
  uint16_t BaudRate = 0;
  uint16_t OpenRate = 0;
  BoundedText<2> PortText;
  BoundedText<30> PortLine;      // line 6 whole, for the write-back
  uint8_t PortNumber = 0;
  int16_t MinutesLeft = 0;
  int16_t MinutesOnline = 0;           // whole minutes since SessionStart at the last time notice
  BoundedText<6> MinutesOnlineText;    // 3 characters, wider when needed
  int16_t MinutesRemaining = 0;
  BoundedText<6> MinutesRemainingText;  // 3 characters, wider when needed
  bool AnsiOn = false;
  int16_t SecurityLevel = 0;
  int16_t TotalUploads = 0;
  int16_t TotalDownloads = 0;
  bool DteFlag = true;
  bool BlockOutput = true;
  int16_t DlPerDay = 0;
  int16_t DlToday = 0;
  int32_t DailyBytes = 0;
  int32_t BytesToday = 0;
  int32_t UploadK = 0;
  int32_t DownloadK = 0;
  CarriedLines Carried;
  BoundedText<12> DoorInfoName;

  int16_t RunUploads = 0;
  int16_t RunDownloads = 0;
  int16_t RunDownloadsCompleted = 0;
  int32_t RunUploadBytes = 0;
  int32_t RunDownloadBytes = 0;
  int32_t RunUploadK = 0;
  int32_t RunDownloadK = 0;

  bool ReportedToSysop = false;
  bool LoggingOff = false;
  bool AutoLogOffChosen = false;
  uint8_t AtLineStart = 1;
  TimeOfDay SessionStart;
  TimeOfDay IdleStart;

  FileArea CurrentArea;
  int16_t AreaCount = 0;
};

extern SessionState Session;
