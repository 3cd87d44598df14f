#pragma once
// The one record of the whole run: the caller's values from the door
// information file, the run totals of the transfers, and the watch state.
#include <cstdint>
#include "platform/Clock.h"
#include "base/BoundedText.h"

// The door information file as the BBS wrote it: its first 30 lines (up to
// 255 characters each), written back unchanged but for the counters, where
// it was read from. Lines after the 30th are copied from the file itself at
// each write-back.
struct DoorInfoFile {
  Text255 Lines[30];         // Lines[0] is line 1
  int LinesPresent = 0;      // a line past the end of a short file is written as the door holds it
  bool MoreLines = false;    // the file goes on after line 30
  bool EndMark = false;      // the BBS ended the file with a Ctrl-Z
  int16_t DlTodayRead = 0;   // line 26 as the door read it
  BoundedText<1024> Dir;     // the start directory, a DOS path
};

// One line of the area table Corfiles.cfg, as the session holds its current area.
struct FileArea {
  BoundedText<21> AreaPath;   // as read, trailing blanks included
  BoundedText<31> AreaName;   // as read, trailing blanks included
  int16_t AreaSecurity = 0;
};

struct SessionState {
  int16_t UserId = 0;
  BoundedText<30> UserName;
  BoundedText<15> ShortName;
  BoundedText<4> BaudText;       // what the door uses (the command tail)
  uint16_t BaudRate = 0;
  uint16_t OpenRate = 0;
  BoundedText<2> PortText;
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
  DoorInfoFile DoorInfo;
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
