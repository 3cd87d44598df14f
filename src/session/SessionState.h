#pragma once
// The one record of the whole run: the caller's values from the door
// information file, the run totals of the transfers, and the watch state.
#include <cstdint>
#include "base/BoundedText.h"
#include "platform/Clock.h"

// The kinds of door information file: the 30-line SFDOORS.DAT (and its
// siblings), DOOR.SYS (52 lines), DOOR32.SYS (11 lines) and DORINFOn.DEF
// (13 lines).
enum class DoorInfoKind : uint8_t { kSfDoors, kDoorSys, kDoor32Sys, kDorInfo };

// The door information file as the BBS wrote it: its lines as the door
// read them (up to 255 characters each) with the line end each had. For
// SFDOORS.DAT lines 1 to 30 go back unchanged but for the counters, where
// the file was read from; what follows line 30, and every line of DOOR.SYS,
// is copied from the file as the door read it at each write-back.
struct DoorInfoFile {
  static constexpr int kMaxLines = 52;
  DoorInfoKind Kind = DoorInfoKind::kSfDoors;
  Text255 Lines[kMaxLines];          // Lines[0] is line 1
  uint8_t LineEnds[kMaxLines] = {};  // 0 none (the data ended), 1 CR LF, 2 CR, 3 LF
  int LinesPresent = 0;     // a line past the end of a short file is written as the door holds it
  bool MoreLines = false;   // the file goes on after the lines read
  bool EndMark = false;     // the BBS ended the file with a Ctrl-Z
  uint64_t TailOffset = 0;  // where in the file the lines after those read begin
  int16_t DlTodayRead = 0;  // downloads today as the door read them
  BoundedText<1024> Dir;    // the start directory, a DOS path
  BoundedText<1024>
      Folder;  // the file's folder, a DOS path (the start directory, or --drop-file's)
};

// One line of the area table Corfiles.cfg, as the session holds its current area.
struct FileArea {
  BoundedText<21> AreaPath;  // as read, trailing blanks included
  BoundedText<31> AreaName;  // as read, trailing blanks included
  int16_t AreaSecurity = 0;
};

struct SessionState {
  int16_t UserId = 0;
  BoundedText<30> UserName;
  BoundedText<15> ShortName;
  BoundedText<4> BaudText;  // what the door uses (the command tail)
  uint16_t BaudRate = 0;
  uint16_t OpenRate = 0;
  BoundedText<2> PortText;
  uint8_t PortNumber = 0;
  int16_t MinutesLeft = 0;
  int16_t MinutesOnline = 0;         // whole minutes since SessionStart at the last time notice
  BoundedText<6> MinutesOnlineText;  // 3 characters, wider when needed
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
  TimeOfDay SessionStart;
  TimeOfDay IdleStart;

  FileArea CurrentArea;
  int16_t AreaCount = 0;
};

extern SessionState Session;
