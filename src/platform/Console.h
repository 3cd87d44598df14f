#pragma once
// The sysop's console: a PC text screen of 80 columns showing CP437, and the
// PC keyboard. Writing behaves like the BIOS teletype output: bytes 7 (bell),
// 8 (back one column, no erase), 10 and 13 act; every other byte is shown as
// its CP437 character; writing the 80th column wraps at once.
// Defined in platform/host/Console.cpp (Linux) and platform/sim/SimConsole.cpp
// (the tests' machine).
#include <cstdint>
#include <string>
#include <string_view>

void ConsoleWrite(std::string_view cp437);
void ConsoleWriteChar(char c);
void ConsoleLineEnd();                       // CR LF
void ConsoleClear();                         // clear the screen, cursor home
void ConsoleSetColor(uint8_t color);         // foreground 0..15, background kept
void ConsoleNormal();                        // the attribute found at start-up
bool ConsoleKeyWaiting();                    // non-blocking
uint8_t ConsoleReadKey();                    // waits; an extended key gives 0, then its scan code
void ConsoleTone(unsigned hz, unsigned ms);  // the PC speaker, as the console can render it

// A report the sysop must have even where the console goes to /dev/null or
// a log: shown on the console, and also written plain (no colours) as one
// line to stderr when stdout is not a terminal; that line is stderrLine
// when one is given (the report with what only a shell user needs).
void ConsoleReport(std::string_view cp437, std::string_view stderrLine = {});

// Writes text to stderr as the console's screen is written: a stderr
// nobody reads holds the door no longer than the console would.
void StderrWrite(std::string_view text);

// While into is set (nullptr ends it), what is written on the console is
// appended to it instead, as CP437 with CR LF line ends and a clear as a
// form feed, colours left out: for a check of the setup, which shows the
// door's own messages as lines of its report.
void ConsoleCapture(std::string* into);

// Inside the platform: give the terminal back in its original mode while a
// program run from the door draws on it, and take it over again afterwards.
void ConsoleSuspend();
void ConsoleResume();
