#pragma once
// One line of the area table Corfiles.cfg.
#include <cstdint>
#include "session/BoundedText.h"

struct FileArea {
  BoundedText<21> AreaPath;   // as read, trailing blanks included
  BoundedText<31> AreaName;   // as read, trailing blanks included
  int16_t AreaSecurity = 0;
};

class DosTextReader;
void ReadAreaLine(DosTextReader& file, FileArea* area);
void LoadDefaultArea();
void CountAreas();
void WriteAreaPathList();
