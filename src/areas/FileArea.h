#pragma once
// One line of the area table Corfiles.cfg.
#include "session/SessionState.h"

class DosTextReader;
void ReadAreaLine(DosTextReader& file, FileArea* area);
void LoadDefaultArea();
void CountAreas();
void WriteAreaPathList();
