#include "areas/FileArea.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/DosFiles.h"
#include "runtime/RunTimeError.h"
#include "session/SessionState.h"
#include "terminal/Output.h"

namespace {

constexpr std::string_view kAreaTable = "Corfiles.cfg";
constexpr std::string_view kPathList = "Corfile.dat";

// A column of the line: its full width, or less when the line ends first.
template <std::size_t N>
void ReadColumn(DosTextReader& file, BoundedText<N>* field) {
  char buffer[N];
  std::size_t length = 0;
  CheckDos(file.ReadChars(buffer, N, &length), "ReadAreaLine", kAreaTable);
  field->Assign(std::string_view(buffer, length));
}

}  // namespace

// The old fixed columns: path 1-21, name 22-52, and the security from 53 on,
// looked for past blanks and line ends; the rest of the line is skipped.
void ReadAreaLine(DosTextReader& file, FileArea* area) {
  ReadColumn(file, &area->AreaPath);
  ReadColumn(file, &area->AreaName);
  int32_t security = 0;
  CheckDos(file.ReadInteger(&security), "ReadAreaLine", kAreaTable);
  // A level that does not fit the 16-bit field would wrap into another
  // level and open or close an area by accident: it is a malformed number.
  if (security < INT16_MIN || security > INT16_MAX) {
    RunTimeErrorAt(kDosInvalidNumericFormat, "ReadAreaLine", kAreaTable);
  }
  area->AreaSecurity = static_cast<int16_t>(security);
  CheckDos(file.SkipLine(), "ReadAreaLine", kAreaTable);
}

// The first line is the area the caller starts in, whatever its security.
// The same pass counts the areas offered: every line but the last, which is
// never offered. Every line is read, so a malformed one ends the door here,
// before Corfile.dat is touched and before the caller sees anything.
void LoadDefaultArea() {
  DosTextReader table;
  CheckDos(table.Open(kAreaTable), "LoadDefaultArea", kAreaTable);
  const bool empty = table.Eof();
  FileArea area;
  ReadAreaLine(table, &area);
  Session.CurrentArea = area;
  int32_t lines = empty ? 0 : 1;
  while (!table.Eof()) {
    ReadAreaLine(table, &area);
    if (lines < INT16_MAX) ++lines;
  }
  CheckDos(table.Close(), "LoadDefaultArea", kAreaTable);
  Session.AreaCount = static_cast<int16_t>(lines > 0 ? lines - 1 : 0);
}

// The directories this caller may use, for the transfer program. Each entry
// but the one of the table's last line ends in a backslash.
void WriteAreaPathList() {
  DosTextReader table;
  CheckDos(table.Open(kAreaTable), "WriteAreaPathList", kAreaTable);
  DosTextWriter list;
  CheckDos(list.Create(kPathList), "WriteAreaPathList", kPathList);
  FileArea area;
  while (!table.Eof()) {
    ReadAreaLine(table, &area);
    const bool more = !table.Eof();
    if (area.AreaSecurity <= Session.SecurityLevel) {
      Text255 entry = TrimRight(area.AreaPath);
      entry += more ? '\\' : ' ';
      CheckDos(list.WriteLine(entry), "WriteAreaPathList", kPathList);
    }
  }
  CheckDos(table.Close(), "WriteAreaPathList", kAreaTable);
  // Nothing reads the list before the transfer program, and a crash before
  // that loses nothing the next run does not write again: its flush to the
  // disk waits until the transfer program is about to start (RunBimodem)
  // instead of delaying the welcome.
  CheckDos(list.Close(DosTextWriter::Durability::kDeferred), "WriteAreaPathList", kPathList);
}
