/*
 * Builds a scenario's files from a few options, queues keys as simulated events, runs the door and
 * cuts what it showed into searchable pieces. DoorScenario makes the files, Type appends events,
 * and RunDoor does both before running. From the result, CallerPages or LocalPages gives pages,
 * PageWith picks one, and CallerRows or LocalRows renders it into rows for RowWith. The caller and
 * local streams need their own functions because they clear the screen with different codes.
 */
#include "support/DoorScenario.h"

#include <sys/stat.h>

#include "door/Door.h"
#include "support/Callers.h"
#include "support/DosText.h"
#include "support/Screen.h"

namespace {

// Cuts as well as fills, so the result is exactly width characters and a long text cannot push the
// next column along.
std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string DoorInfo(const DoorOptions& o) {
  return DosLines(Changed(kRigCaller, {{5, o.local ? "0" : "9600"},
                                       {6, o.local ? "0" : "1"},
                                       {7, std::to_string(o.minutesLeft)},
                                       {11, std::to_string(o.securityLevel)},
                                       {19, o.paced ? "FALSE" : "TRUE"},
                                       {21, o.paced ? "FALSE" : "TRUE"}}));
}

// Gives one page more than there are clears, and the clear itself is dropped: "A\fB" cut at "\f"
// gives "A" and "B". A stream that starts with a clear has an empty first page.
std::vector<std::string> Split(const std::string& stream, std::string_view clear) {
  std::vector<std::string> pages(1);
  std::size_t from = 0;
  for (;;) {
    std::size_t at = stream.find(clear, from);
    pages.back() += stream.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) return pages;
    pages.emplace_back();
    from = at + clear.size();
  }
}

}  // namespace

// The path fills columns 1 to 21 and the name 22 to 52; the security level starts at 53, unpadded.
std::string AreaLine(std::string_view path, std::string_view name, int security) {
  return Padded(path, 21) + Padded(name, 31) + std::to_string(security) + "\r\n";
}

Scenario DoorScenario(const DoorOptions& o) {
  Scenario s;
  s.files["DOOR/Corvane.cfg"] =
      std::string("Test BBS\r\nx\r\nC:\\BBS\r\nC:\\DOOR\r\nC:\\UPLOADS\r\nN\r\n3\r\n") +
      (o.logoffAllowed ? "Y" : "N") + "\r\nN\r\nDOOR\r\n";
  s.files["DOOR/SFDOORS.DAT"] = DoorInfo(o);
  // A table from the options replaces this one whole; the area lists below are written either way.
  s.files["DOOR/Corfiles.cfg"] = !o.areaTable.empty()
                                     ? o.areaTable
                                     : AreaLine("C:\\FILES\\A", "Games", 10) +
                                           AreaLine("C:\\FILES\\B", "Utilities", 20) +
                                           AreaLine("C:\\FILES\\C", "Sysop Only", 90) +
                                           AreaLine("C:\\FILES\\A", "Never offered", 0);
  s.files["BBS/Callers.log"] = "";
  s.files["FILES/A/Sffiles.bbs"] = o.firstAreaList;
  s.files["FILES/B/Sffiles.bbs"] = "UTIL.ZIP       1,000  03-04-95  A tool\r\n";
  s.files["FILES/C/Sffiles.bbs"] = "";
  s.files["UPLOADS/Sffiles.bbs"] = "";
  return s;
}

// Events are appended, so a second call continues after the keys already queued.
void Type(Scenario& scenario, std::string_view keys, bool local) {
  for (char key : keys) {
    SimEvent event;
    event.afterMs = 200;
    event.kind = local ? SimEvent::kLocalKeys : SimEvent::kCallerBytes;
    event.bytes = std::string(1, key);
    scenario.sim.events.push_back(event);
  }
}

std::vector<std::string> CallerPages(const ScenarioResult& result) {
  return Split(result.caller, "\x1B[2J");
}

std::vector<std::string> LocalPages(const ScenarioResult& result) {
  return Split(result.local, "\f");
}

// The search resumes one character after each hit, so overlapping ones count too: "aa" occurs
// twice in "aaa".
int Count(std::string_view stream, std::string_view text) {
  int n = 0;
  for (std::size_t at = stream.find(text); at != std::string_view::npos;
       at = stream.find(text, at + 1))
    ++n;
  return n;
}

std::string PageWith(const std::vector<std::string>& pages, std::string_view text) {
  for (const std::string& page : pages) {
    if (page.find(text) != std::string::npos) return page;
  }
  return "";
}

std::vector<std::string> CallerRows(std::string_view page) {
  const Screen screen = RenderCaller(page);
  std::vector<std::string> rows;
  for (int i = 0; i < screen.Rows(); ++i) rows.push_back(screen.RawRow(i));
  return rows;
}

std::vector<std::string> LocalRows(std::string_view page) {
  const Screen screen = RenderLocal(page, {}, {});
  std::vector<std::string> rows;
  for (int i = 0; i < screen.Rows(); ++i) rows.push_back(screen.RawRow(i));
  return rows;
}

int CallerColorAt(std::string_view page, int row, int column) {
  return RenderCaller(page).ColorAt(row, column);
}

// A negative start is taken as 0, so the -1 of an earlier failed search can be passed on and
// searches from the top.
int RowWith(const std::vector<std::string>& rows, std::string_view text, int from) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(rows.size()); ++i) {
    if (rows[i].find(text) != std::string::npos) return i;
  }
  return -1;
}

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

std::string Repeat(std::string_view text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// options.local decides both the caller's file and where the keys arrive, which keeps the two in
// step.
ScenarioResult RunDoor(std::string_view keys, const DoorOptions& options) {
  Scenario scenario = DoorScenario(options);
  Type(scenario, keys, options.local);
  return RunScenario(scenario);
}

void AddTransferProgram(Scenario& scenario, const std::string& script) {
  scenario.files["DOOR/Bimodem.com"] =
      std::string("#!/bin/sh\nexec '") + CORVANE_STANDIN + "' \"$@\"\n";
  scenario.files["DOOR/Standin.txt"] = script;
}

void DoorWithTransferProgram() {
  // The name is relative, so the current directory must be the door's. The script needs its
  // execute bit before DoorMain can start it.
  chmod("Bimodem.com", 0755);
  DoorMain();
}
