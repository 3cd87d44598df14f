/*
 * Turns a byte stream into rows of coloured cells. Feed takes each byte through a small
 * escape-sequence state machine and hands it to Put, Control or Escape, which share the cursor and
 * the current colours. Rows come into being when something is written to them, so the cursor may
 * stand below the last row. RenderCaller feeds the stream in one go, while RenderLocal cuts the
 * transcript at the captured offsets and changes the colour between the pieces.
 */
#include "support/Screen.h"

#include <algorithm>
#include <cstdlib>

#include "support/Scenario.h"

namespace {
// ANSI colour numbers 0..7 are red-green-blue bits; PC colours are
// blue-green-red.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

// Must come before rows_[row] is used. Moving the cursor adds no rows, so Rows() counts down to
// the lowest row written.
void Screen::Touch(int row) {
  while (static_cast<int>(rows_.size()) <= row) rows_.emplace_back(kColumns);
}

// Bright adds 8 to the base, so base 6 gives 14; bright on the normal colour gives 15.
int Screen::Foreground() const {
  if (fgBase_ < 0) return bright_ ? 15 : -1;
  return fgBase_ + (bright_ ? 8 : 0);
}

// A negative colour is a full reset, background included, and Sgr uses it for code 0. Otherwise 14
// splits into base 6 and bright, and the background stays.
void Screen::SetForeground(int color) {
  if (color < 0) {
    fgBase_ = -1;
    bright_ = false;
    bg_ = -1;
  } else {
    fgBase_ = color & 7;
    bright_ = (color & 8) != 0;
  }
}

// The current colours outlast a clear.
void Screen::Clear() {
  rows_.clear();
  row_ = col_ = 0;
  ++clears_;
}

void Screen::Put(char c) {
  Touch(row_);
  rows_[row_][col_] = Cell{c, Foreground(), bg_};
  // Wrapping here keeps col_ within 0..79, which the cell index above relies on.
  if (++col_ == kColumns) {
    col_ = 0;
    ++row_;
  }
}

void Screen::Control(char c) {
  switch (c) {
    case 7: ++bells_; return;
    case 8:
      if (col_ > 0) --col_;
      return;
    case 10: ++row_; return;
    case 13: col_ = 0; return;
    default: break;
  }
  // The local console shows ESC as a character, so escState_ stays 0 in this mode.
  if (mode_ == kLocalConsole) {
    if (c == '\f')
      Clear();
    else
      Put(c);
    return;
  }
  // A tab moves without writing: from column 3 to 8, and from 75 to 79, where the row's end stops
  // it.
  if (c == '\f')
    Clear();
  else if (c == '\t')
    col_ = std::min(kColumns - 1, (col_ / 8 + 1) * 8);
  else if (c == 27)
    escState_ = 1;
}

// Applies the codes from left to right, so "1;33" sets bright and then base 6, which is colour 14.
// An empty part counts as 0, and the loop runs at least once, so empty params are a reset. Codes
// not listed change nothing.
void Screen::Sgr(const std::string& params) {
  std::size_t pos = 0;
  do {
    std::size_t semi = params.find(';', pos);
    std::string part =
        params.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
    int n = part.empty() ? 0 : std::atoi(part.c_str());
    if (n == 0)
      SetForeground(-1);
    else if (n == 1)
      bright_ = true;
    else if (n == 22)
      bright_ = false;
    else if (n >= 30 && n <= 37)
      fgBase_ = kAnsiToPc[n - 30];
    else if (n == 39)
      fgBase_ = -1;
    else if (n >= 40 && n <= 47)
      bg_ = kAnsiToPc[n - 40];
    else if (n == 49)
      bg_ = -1;
    else if (n >= 90 && n <= 97)
      fgBase_ = kAnsiToPc[n - 90], bright_ = true;
    pos = semi == std::string::npos ? std::string::npos : semi + 1;
  } while (pos != std::string::npos);
}

void Screen::Escape(char final, const std::string& params) {
  // A missing or zero count moves by 1.
  int n = params.empty() ? 1 : std::max(1, std::atoi(params.c_str()));
  switch (final) {
    case 'm': Sgr(params); break;
    case 'J':
      if (params == "2") Clear();
      break;
    case 'H':
    case 'f': {
      // Positions count from 1: "5;10" gives row 4, column 9, and a missing part counts as 1. The
      // column is held to 80, but the row has no limit as the screen grows downwards.
      std::size_t semi = params.find(';');
      int r = params.empty() ? 1 : std::max(1, std::atoi(params.c_str()));
      int c = semi == std::string::npos ? 1 : std::max(1, std::atoi(params.c_str() + semi + 1));
      row_ = r - 1;
      col_ = std::min(c, kColumns) - 1;
      break;
    }
    case 'A': row_ = std::max(0, row_ - n); break;
    case 'B': row_ += n; break;
    case 'C': col_ = std::min(kColumns - 1, col_ + n); break;
    case 'D': col_ = std::max(0, col_ - n); break;
    case 'K':
      Touch(row_);
      // Blanks from the cursor to the row's end in the current colours; the cursor stays.
      for (int c = col_; c < kColumns; ++c) rows_[row_][c] = Cell{' ', Foreground(), bg_};
      break;
    default: break;
  }
}

// The escape state is kept between calls, so a sequence may be split over two of them.
void Screen::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (escState_ == 1) {
      if (c == '[') {
        escState_ = 2;
        escParams_.clear();
        continue;
      }
      escState_ = 0;  // a lone ESC: the byte after it is text again
    } else if (escState_ == 2) {
      if ((c >= '0' && c <= '9') || c == ';' || c == '?') {
        escParams_ += c;
      } else {
        escState_ = 0;
        Escape(c, escParams_);
      }
      continue;
    }
    // CP437 bytes from 128 up would be negative as a signed char and be taken for control bytes.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || (mode_ == kCallerTerminal && u == 127))
      Control(c);
    else
      Put(c);
  }
}

std::string Screen::RawRow(int row) const {
  // A row never written reads as blank, so a test need not check Rows() first.
  if (row < 0 || row >= Rows()) return std::string(kColumns, ' ');
  std::string text;
  for (const Cell& cell : rows_[row]) text += cell.ch;
  return text;
}

std::string Screen::Row(int row) const {
  std::string text = RawRow(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int Screen::ColorAt(int row, int col) const {
  if (row < 0 || row >= Rows() || col < 0 || col >= kColumns) return -1;
  return rows_[row][col].fg;
}

int Screen::BackgroundAt(int row, int col) const {
  if (row < 0 || row >= Rows() || col < 0 || col >= kColumns) return -1;
  return rows_[row][col].bg;
}

// Looks at untrimmed rows one at a time, so text that wraps onto the next row is not found. The
// outputs may be null and are untouched when nothing is found.
bool Screen::Find(std::string_view text, int* row, int* col) const {
  for (int r = 0; r < Rows(); ++r) {
    std::size_t at = RawRow(r).find(text);
    if (at == std::string::npos) continue;
    if (row) *row = r;
    if (col) *col = static_cast<int>(at);
    return true;
  }
  return false;
}

std::string Screen::Text() const {
  std::string text;
  for (int r = 0; r < Rows(); ++r) text += Row(r) + "\n";
  return text;
}

Screen RenderCaller(std::string_view bytes) {
  Screen screen(Screen::kCallerTerminal);
  screen.Feed(bytes);
  return screen;
}

Screen RenderLocal(std::string_view transcript, const std::vector<int>& colors,
                   const std::vector<std::size_t>& offsets) {
  Screen screen(Screen::kLocalConsole);
  std::size_t done = 0;
  for (std::size_t i = 0; i < colors.size() && i < offsets.size(); ++i) {
    // Offsets past the end are cut to the transcript's length, and done never moves back, so no
    // byte is fed twice. With colours {14, -1} at {0, 5}, the first five bytes are yellow and the
    // rest normal.
    std::size_t at = std::min(offsets[i], transcript.size());
    if (at > done) screen.Feed(transcript.substr(done, at - done));
    done = std::max(done, at);
    screen.SetForeground(colors[i]);
  }
  screen.Feed(transcript.substr(done));
  return screen;
}

Screen RenderLocal(const ScenarioResult& result) {
  return RenderLocal(result.local, result.localColors, result.localColorOffsets);
}
