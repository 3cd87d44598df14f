#pragma once
// A small BBS for the menu, listing and area scenarios: the door's settings,
// a caller's door information file, an area table and the areas' file lists,
// with the caller's (or, in a local run, the sysop's) keys typed one by one.
#include <string>
#include <string_view>
#include <vector>

#include "support/Scenario.h"

struct DoorOptions {
  bool local = false;         // a run with nobody on a port
  bool logoffAllowed = true;  // line 8 of Corvane.cfg
  int minutesLeft = 60;
  int securityLevel = 20;
  bool paced = false;     // lines 19 and 21 FALSE: output paced on clear-to-send
  std::string areaTable;  // Corfiles.cfg; empty gives the three areas below
  std::string firstAreaList = "GAMES.ZIP     12,345  01-02-94  A game\r\n";  // FILES/A/Sffiles.bbs
};

// One line of Corfiles.cfg in its fixed columns.
std::string AreaLine(std::string_view path, std::string_view name, int security);

// Areas 1 "Games" (security 10), 2 "Utilities" (20) and 3 "Sysop Only"
// (90) in FILES/A, B and C, and a last line that is never offered.
Scenario DoorScenario(const DoorOptions& options = {});

// The door run with keys typed by the caller or, in a local run, the sysop.
ScenarioResult RunDoor(std::string_view keys, const DoorOptions& options = {});

// The door's Bimodem.com is the stand-in transfer program, doing what the
// scenario's Standin.txt says; DoorWithTransferProgram runs the door with it.
void AddTransferProgram(Scenario& scenario, const std::string& script);
void DoorWithTransferProgram();

// Keys typed one at a time, each a short while after the one before, by the
// caller or, in a local run, at the sysop's keyboard.
void Type(Scenario& scenario, std::string_view keys, bool local = false);

// The caller's stream and the local transcript cut at each clear screen.
std::vector<std::string> CallerPages(const ScenarioResult& result);
std::vector<std::string> LocalPages(const ScenarioResult& result);

// How often a text occurs in a stream.
int Count(std::string_view stream, std::string_view text);

// The first page holding a text, or an empty page.
std::string PageWith(const std::vector<std::string>& pages, std::string_view text);

// A page rendered on an 80-column screen: each row 80 columns, blanks kept.
std::vector<std::string> CallerRows(std::string_view page);
std::vector<std::string> LocalRows(std::string_view page);
// The PC colour at a cell of a rendered caller page.
int CallerColorAt(std::string_view page, int row, int column);

// The index of the first row from a given one holding a text, or -1.
int RowWith(const std::vector<std::string>& rows, std::string_view text, int from = 0);

std::string Blanks(std::size_t n);
std::string Repeat(std::string_view text, std::size_t n);
