// What the console offers every screen of TARNWELL: the 25 x 80 text screen model, the number
// formats, the keyboard reads and the input routines (press any key, single key, line editor,
// upper-casing), plus the jumps that do not return and a scripted headless device for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/flow.h"
#include "platform/platform.h"

namespace tarnwell::console {

using platform::Cell;
using platform::CellGrid;
using platform::Key;
using platform::kCols;
using platform::kRows;

// ---------------------------------------------------------------------------------------------
// The screen model: cells, current attribute, cursor and its pending state. No terminal code.
class Screen {
 public:
  Screen();

  void clear();                     // all cells blank in the current attribute, cursor home
  void set_attr(std::uint8_t attr)  // the attribute for everything written from now on
  {
    attr_ = attr;
  }
  std::uint8_t attr() const { return attr_; }

  void locate(int row, int col);  // unchecked; ends the pending state without a scroll
  void print_item(std::string_view text);  // with the fit rule
  void write(std::string_view text);       // the same without the fit rule
  void end_line();
  void scroll();
  void print_blanks(int n);  // n MOD 80 blanks, no fit rule
  void tab(int col);         // blanks up to column ((col-1) MOD 80)+1; col outside 1-256 is 1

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
  void sync_cursor();

  CellGrid grid_;
  std::uint8_t attr_ = 7;
  int row_ = 1;
  int col_ = 1;
  // Set when the last character of an item landed in column 80 of row 25: the cursor stays
  // there and the scroll that would bring a new row waits until something more is written or
  // the line is ended. Moving the cursor clears it without scrolling.
  bool pending_ = false;
  platform::TextSink* sink_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Number formats.

// Free format: a sign position (blank or "-"), the digits, one trailing blank.
std::string free_format(double value);

// A number through a mask. A mask with several fields is used one field per call, in order;
// after the last field the next call starts again at the front.
class Mask {
 public:
  explicit Mask(std::string text);
  // The literal text before the next field, the field filled with `value`, and the literal
  // text after it up to the following field or the end of the mask.
  std::string format(double value);

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// Text helpers that raise error 5 for bad arguments.
std::string blanks(int n);                               // n blanks; n < 0 is error 5
std::string repeated(int n, std::string_view text);      // n copies of text[0]; error 5
std::string_view first_field(std::string_view line);     // the record count's first field
double numeric_value(std::string_view text);             // leading number, "&H" hex, else 0
int round_half_even(double value);                       // a float stored into an integer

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

// The console: the screen model drawn on a device, the keyboard, the current numbered line and
// the input routines. Every print and key read first honours a pending Ctrl+Break.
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
  void print(std::string_view text);               // print item
  void print_number(double value);                 // free format, then print item
  void print_masked(Mask& mask, double value);     // one field of the mask, then print item
  void end_line();
  void print_blanks(int n);
  void tab(int col);
  int row() const { return screen_.row(); }
  int column() const { return screen_.column(); }
  void key_labels_off() {}  // the label row is never shown

  // Keyboard.
  std::string key_nowait();  // "", one byte, or 0 and the scan code
  std::uint8_t wait_key();   // one byte; an extended key gives 0
  std::string read_line();   // Enter ends it and the line

  // Input routines.
  void press_any_key();       // line 1510
  void single_key();          // line 1520
  void line_editor();         // line 1630
  void upper_case_edline();   // line 1470

  // Brings the device up to date (before the program ends or leaves full-screen mode).
  void flush();

  ConsoleResults results;
  Colours colours;

 private:
  void check_break();
  void changed();

  platform::Device& device_;
  Screen screen_;
  int current_line_ = 0;
};

// ---------------------------------------------------------------------------------------------
// A device for tests: keys come from a script, the screen is only the model. When the script
// runs out, wait_key throws platform::InputClosed.
class HeadlessDevice : public platform::Device {
 public:
  void type(std::string_view bytes);      // ordinary keys, one per byte
  void press(std::uint8_t ch, std::uint8_t scan = 0);
  void extended(std::uint8_t scan);       // an extended key: code 0 and the scan code
  void ctrl_break() { break_ = true; }
  std::size_t keys_left() const { return keys_.size(); }

  void show(const CellGrid&, bool) override {}
  Key wait_key(const CellGrid& grid) override;
  std::optional<Key> poll_key(const CellGrid& grid) override;
  bool break_pending() const override { return break_; }

 private:
  std::deque<Key> keys_;
  bool break_ = false;
};

}  // namespace tarnwell::console
