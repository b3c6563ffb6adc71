// The 25 x 80 text screen model and its text read back; no terminal code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace tarnwell::console {

using platform::Cell;
using platform::CellGrid;
using platform::kCols;
using platform::Key;
using platform::kRows;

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

  // Whether what is written from now on is key material (Cell::key_material).
  void set_key_material(bool on) { key_material_ = on; }
  bool key_material() const { return key_material_; }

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
  bool key_material_ = false;
  platform::TextSink* sink_ = nullptr;
};

// While one lives, everything the screen is given is marked as key material, so that the copy
// of the last screen printed when the program ends leaves it out wherever on the screen it is.
class KeyMaterialCells {
 public:
  explicit KeyMaterialCells(Screen& screen) : screen_(screen), was_(screen.key_material()) {
    screen_.set_key_material(true);
  }
  ~KeyMaterialCells() { screen_.set_key_material(was_); }
  KeyMaterialCells(const KeyMaterialCells&) = delete;
  KeyMaterialCells& operator=(const KeyMaterialCells&) = delete;

 private:
  Screen& screen_;
  bool was_;
};

// Text of a row for assertions: the 80 codes with trailing blanks (32 and 0) removed.
std::string trimmed_row(const Screen& screen, int row);
// `length` codes of `row` from `col` on (cut at column 80).
std::string text_at(const Screen& screen, int row, int col, int length);
// The whole screen, each row trimmed, rows joined by '\n' (25 rows, trailing empty rows kept
// as empty lines so row numbers stay countable).
std::string screen_dump(const Screen& screen);

}  // namespace tarnwell::console
