#pragma once
// A small 80-column screen that a byte stream is rendered into, so tests can
// look at rows and colours instead of raw bytes. The screen grows downwards
// and never scrolls, so every row written since the last clear is kept.
//
// The caller's terminal (RenderCaller): CR to column 0, LF one row down,
// BS one column back without erasing, TAB to the next multiple of 8, byte 7
// counted as a bell, form feed and ESC "[2J" clear, ESC "[" ... "m" sets the
// colours (other cursor sequences: H, f, A, B, C, D, K), other control bytes
// are ignored. Writing the 80th column wraps at once, as the PC terminals
// the door was made for do, so a line padded to 80 and a CR start one row.
//
// The local console (RenderLocal): the same, except that every byte other
// than 7, 8, 10 and 13 is shown as its character (form feed is the
// transcript's mark of a clear), and the colours come from the captured
// colour operations.
//
// Cells hold CP437 bytes. Row() trims trailing blanks; RawRow() keeps all 80.
// Colours are PC colour numbers 0..15; -1 is the normal attribute (before
// any colour was set, or after a reset).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ScenarioResult;

class Screen {
 public:
  static constexpr int kColumns = 80;
  enum Mode { kCallerTerminal, kLocalConsole };

  explicit Screen(Mode mode = kCallerTerminal) : mode_(mode) {}

  void Feed(std::string_view bytes);
  void SetForeground(int color);  // the local console's colour operations

  int Rows() const { return static_cast<int>(rows_.size()); }
  std::string Row(int row) const;
  std::string RawRow(int row) const;
  int ColorAt(int row, int col) const;       // foreground, or -1
  int BackgroundAt(int row, int col) const;  // 0..7, or -1
  // The first place the text appears within one row; false when nowhere.
  bool Find(std::string_view text, int* row = nullptr, int* col = nullptr) const;
  int Bells() const { return bells_; }
  int Clears() const { return clears_; }
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  std::string Text() const;  // every row, trimmed, joined by "\n": for failure messages

 private:
  struct Cell {
    char ch = ' ';
    int fg = -1;
    int bg = -1;
  };
  void Put(char c);
  void Control(char c);
  void Escape(char final, const std::string& params);
  void Sgr(const std::string& params);
  void Clear();
  void Touch(int row);
  int Foreground() const;

  Mode mode_;
  std::vector<std::vector<Cell>> rows_;
  int row_ = 0, col_ = 0;
  int fgBase_ = -1;  // 0..7 or -1 for the normal colour
  bool bright_ = false;
  int bg_ = -1;
  int bells_ = 0, clears_ = 0;
  int escState_ = 0;  // 0 text, 1 after ESC, 2 inside ESC "["
  std::string escParams_;
};

Screen RenderCaller(std::string_view bytes);
Screen RenderLocal(const ScenarioResult& result);
Screen RenderLocal(std::string_view transcript, const std::vector<int>& colors,
                   const std::vector<std::size_t>& offsets);
