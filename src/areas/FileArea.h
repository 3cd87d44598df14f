#pragma once
// One line of the area table Corfiles.cfg.
#include "session/SessionState.h"

class DosTextReader;
void ReadAreaLine(DosTextReader& file, FileArea* area);
// CurrentArea and AreaCount, from one pass over Corfiles.cfg.
void LoadDefaultArea();
void WriteAreaPathList();
