// What the console offers every screen of TARNWELL: the 25 x 80 text screen model, the number
// formats, the keyboard reads and the input routines (press any key, single key, line editor,
// upper-casing), plus the jumps that do not return and a scripted headless device for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/flow.h"
#include "platform/platform.h"

namespace tarnwell::console {

using platform::Cell;
using platform::CellGrid;
using platform::kCols;
using platform::Key;
using platform::kRows;

// ---------------------------------------------------------------------------------------------
// The screen model: cells, current attribute, cursor and its pending state. No terminal code.
//
// Writing a code only ever puts it into a cell: 7, 10 and 13 ring, feed or return nothing.
// When a text sink is set, every code written into a cell is also put to it, and it is told
// each time the cursor goes on to a new row (a wrap after column 80, an end of line, the scroll
// that resolves the pending state), so the sink sees the screen's text as plain lines.
class Screen {
 public:
  Screen();

  void clear();                     // all cells blank in the current attribute, cursor home
  void set_attr(std::uint8_t attr)  // the attribute for everything written from now on
  {
    attr_ = attr;
  }
  std::uint8_t attr() const { return attr_; }

  // Row 1-25, column 1-80, else error 5. Ends the pending state without a scroll.
  void locate(int row, int col);
  void print_item(std::string_view text);  // with the fit rule
  void write(std::string_view text);       // the same without the fit rule
  void end_line();
  void scroll();             // rows 2-25 up one, row 25 blank; the cursor does not move
  void print_blanks(int n);  // n MOD 80 blanks, no fit rule
  void tab(int col);         // blanks up to column ((col-1) MOD 80)+1; col outside 1-256 is 1

  // Steps back onto the cell before the cursor (the last cell of the row above when the
  // cursor is in column 1; the cursor's own cell in the pending state) and blanks it: how
  // the line read takes back a typed character. Nothing happens at row 1, column 1.
  void erase_back();

  int row() const { return row_; }
  int column() const { return pending_ ? 1 : col_; }  // the pending state reads as column 1
  bool pending() const { return pending_; }

  const CellGrid& grid() const { return grid_; }
  const Cell& cell(int row, int col) const { return grid_.at(row, col); }
  std::string row_text(int row) const;  // the 80 codes of a row, as bytes

  // Where the written text also goes as a stream (the batch road's plain output).
  void set_text_sink(platform::TextSink* sink) { sink_ = sink; }

 private:
  void put(std::uint8_t code);
  void next_row();
  void resolve_pending();
  void sync_cursor();

  CellGrid grid_;
  std::uint8_t attr_ = 7;
  int row_ = 1;
  int col_ = 1;
  // Set when a character landed in column 80 of row 25: the cursor stays there and the scroll
  // that would bring a new row waits until something more is written or the line is ended.
  // Moving the cursor clears it without scrolling. In this state col_ is 80 and the device
  // shows the cursor there, while column() reads 1.
  bool pending_ = false;
  platform::TextSink* sink_ = nullptr;
};

// Text of a row for assertions: the 80 codes with trailing blanks (32 and 0) removed.
std::string trimmed_row(const Screen& screen, int row);
// `length` codes of `row` from `col` on (cut at column 80).
std::string text_at(const Screen& screen, int row, int col, int length);
// The whole screen, each row trimmed, rows joined by '\n' (25 rows, trailing empty rows kept
// as empty lines so row numbers stay countable).
std::string screen_dump(const Screen& screen);

// ---------------------------------------------------------------------------------------------
// Number formats.

// Free format: a sign position (blank or "-"), the digits, one trailing blank. Whole numbers
// below 10^15 in magnitude are shown with all their digits; anything else with up to 15
// significant digits.
std::string free_format(double value);

// A number through a mask. A mask with several fields is used one field per call, in order;
// after the last field the next call starts again at the front. A field is a run of "#" with
// at most one "." and, before the point, "," (thousands separators, one position each).
class Mask {
 public:
  explicit Mask(std::string text);
  // The literal text before the next field, the field filled with `value`, and the literal
  // text after it up to the following field or the end of the mask. A mask without a field
  // gives its text unchanged.
  std::string format(double value);

 private:
  std::string text_;
  std::size_t pos_ = 0;  // 0, or the start of the field the next call fills
};

// Text helpers.
std::string blanks(int n);                           // n blanks; n < 0 is error 5
std::string repeated(int n, std::string_view text);  // n copies of text[0]; n < 0 or "" is error 5

// Reading a typed count. The first field of a line: leading blanks skipped, then up to the
// first comma, or, for a field that opens with a double quote, what stands between it and the
// next double quote.
std::string_view first_field(std::string_view line);
// The leading number of a text as a numeric read takes it: leading blanks (and tabs, line
// feeds) skipped, then an optional sign, digits, a decimal point, an exponent (E or D); or
// "&H" hexadecimal / "&O" or "&" octal digits, read as a 16-bit (up to 32-bit) signed value.
// A text that does not begin with a number is 0. Never fails: a number too large for a double,
// or octal or hexadecimal digits beyond 32 bits, reads as an infinity, which the caller may
// refuse or store (round_half_even then reports the overflow).
double numeric_value(std::string_view text);
// A float stored into an integer: nearest whole number, halves to even. A result outside the
// 16-bit range is error 6 (overflow).
int round_half_even(double value);

// ---------------------------------------------------------------------------------------------
// Results of the input routines, read by their callers after each call.
struct ConsoleResults {
  std::string answer;  // single key: one character, a-z upper-cased, control keys as a blank
  int anscode = 0;     // its code, 32 to 255
  int esckey = 0;      // -1 when the key was Esc, else 0
  std::string edline;  // line editor: the typed text
  std::string edkey;   // its last key: one byte, or 0 and the scan code
  int edcode = 0;      // code of the first byte of edkey; 27 Esc, 13 Enter
  int edcol = 0;       // the column where the edit started
};

// The text colours of every screen, chosen at start-up.
struct Colours {
  int fg = 7;
  int bg = 0;
};

// Exit status of a program ended by Ctrl+Break: 128 + SIGINT, as a shell reports a program
// stopped by Ctrl+C.
inline constexpr int kBreakStatus = 130;

// The console: the screen model drawn on a device, the keyboard, the current numbered line and
// the input routines. Every print (blanks, tab and end line included) and every key read first
// honours a pending Ctrl+Break by throwing EndProgram{kBreakStatus}; a key read also checks
// again once the device has delivered its key, so a break pressed while waiting ends the
// program at once. platform::InputClosed from the device passes through.
class Console {
 public:
  explicit Console(platform::Device& device);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  platform::Device& device() { return device_; }

  // Numbered lines: reaching one makes it the current line, which the error report shows.
  void line(int n) { current_line_ = n; }
  int current_line() const { return current_line_; }

  // Screen operations (error 5 for arguments out of range).
  void clear();
  void set_colours(std::optional<int> fg, std::optional<int> bg);
  void locate(std::optional<int> row, std::optional<int> col);
  void print(std::string_view text);            // print item
  void print_number(double value);              // free format, then print item
  void print_masked(Mask& mask, double value);  // one field of the mask, then print item
  void end_line();
  void print_blanks(int n);
  void tab(int col);
  int row() const { return screen_.row(); }
  int column() const { return screen_.column(); }

  // Keyboard. A key with character code 224 reads as code 0 in every read.
  std::string key_nowait();  // "", one byte, or 0 and the scan code
  std::uint8_t wait_key();   // one byte; an extended key gives 0
  std::string read_line();   // Enter ends it and the line

  // Input routines.
  void press_any_key();      // line 1510
  void single_key();         // line 1520
  void line_editor();        // line 1630
  void upper_case_edline();  // line 1470

  // While the program waits for something other than a key (a pipe's reader): shows the screen
  // with `notice` over the cursor's row (the row below when the cursor stands in the middle of
  // one) without changing the screen, and takes in what was typed, so that a Ctrl+Break pressed
  // meanwhile ends the program (EndProgram) as at any other wait. Keys typed stay for later.
  void show_waiting(std::string_view notice);

  // Brings the device up to date (before the program ends or leaves full-screen mode).
  void flush();

  ConsoleResults results;
  Colours colours;

 private:
  void check_break();
  void changed();
  // The key reads, with the grid the device shows meanwhile; 224 reads as 0.
  std::string key_nowait_showing(const CellGrid& shown);
  platform::Key read_key_showing(const CellGrid& shown);
  platform::Key read_key() { return read_key_showing(screen_.grid()); }
  std::string key_when_there();   // the editor's "until a key is there", without spinning
  void cursor_back(int columns);  // same row, `columns` to the left (error 5 below 1)
  // `cells` back in reading order, onto the row above from column 1: how the line editor goes
  // back over text that ran on from one row to the next (error 5 before row 1, column 1).
  void step_back(int cells);

  platform::Device& device_;
  Screen screen_;
  int current_line_ = 0;
};

}  // namespace tarnwell::console
