// The screen model: what a PC text screen does with a stream of codes, kept as plain cells.
#include <algorithm>

#include "console/console.h"

namespace tarnwell::console {
namespace {

constexpr std::uint8_t kBlank = ' ';

bool is_blank(char c) {
  return c == ' ' || c == '\0';
}

}  // namespace

Screen::Screen() {
  for (Cell& c : grid_.cells)
    c = Cell{kBlank, attr_};
  sync_cursor();
}

void Screen::clear() {
  for (Cell& c : grid_.cells)
    c = Cell{kBlank, attr_};
  row_ = 1;
  col_ = 1;
  pending_ = false;
  sync_cursor();
}

void Screen::locate(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall,
                                 "cursor position " + std::to_string(row) + "," +
                                     std::to_string(col) + " outside the screen");
  }
  row_ = row;
  col_ = col;
  pending_ = false;
  sync_cursor();
}

void Screen::print_item(std::string_view text) {
  const int length = static_cast<int>(text.size());
  // A text that would run past column 80 starts on the next row, unless no row could hold it.
  if (length <= kCols && column() + length - 1 > kCols)
    end_line();
  write(text);
}

void Screen::write(std::string_view text) {
  for (char c : text)
    put(static_cast<std::uint8_t>(c));
}

void Screen::end_line() {
  resolve_pending();
  next_row();
}

void Screen::scroll() {
  std::copy(grid_.cells.begin() + kCols, grid_.cells.end(), grid_.cells.begin());
  std::fill(grid_.cells.end() - kCols, grid_.cells.end(), Cell{kBlank, attr_});
}

void Screen::print_blanks(int n) {
  for (int i = 0; i < n % kCols; ++i)
    put(kBlank);
}

void Screen::tab(int col) {
  if (col < 1 || col > 256)
    col = 1;
  const int target = (col - 1) % kCols + 1;
  if (column() > target)
    end_line();
  while (column() < target)
    put(kBlank);
}

void Screen::erase_back() {
  if (pending_) {
    pending_ = false;  // the last character is in the cursor's own cell
  } else if (col_ > 1) {
    --col_;
  } else if (row_ > 1) {
    --row_;
    col_ = kCols;
  } else {
    return;
  }
  grid_.at(row_, col_) = Cell{kBlank, attr_};
  sync_cursor();
}

std::string Screen::row_text(int row) const {
  std::string text(kCols, ' ');
  for (int col = 1; col <= kCols; ++col)
    text[col - 1] = static_cast<char>(cell(row, col).code);
  return text;
}

void Screen::put(std::uint8_t code) {
  resolve_pending();
  grid_.at(row_, col_) = Cell{code, attr_, key_material_};
  if (sink_ != nullptr)
    sink_->put(code, col_);
  if (col_ < kCols) {
    ++col_;
  } else if (row_ < kRows) {
    next_row();
  } else {
    // Column 80 of the bottom row: the scroll waits for whatever comes next.
    pending_ = true;
  }
  sync_cursor();
}

// Column 1 of the next row, scrolling on the bottom row.
void Screen::next_row() {
  if (row_ < kRows) {
    ++row_;
  } else {
    scroll();
  }
  col_ = 1;
  if (sink_ != nullptr)
    sink_->new_row();
  sync_cursor();
}

// The put-off scroll of the pending state, before anything more is written or the line ends.
void Screen::resolve_pending() {
  if (!pending_)
    return;
  pending_ = false;
  next_row();
}

void Screen::sync_cursor() {
  grid_.cursor_row = row_;
  grid_.cursor_col = col_;
}

std::string trimmed_row(const Screen& screen, int row) {
  std::string text = screen.row_text(row);
  while (!text.empty() && is_blank(text.back()))
    text.pop_back();
  return text;
}

std::string text_at(const Screen& screen, int row, int col, int length) {
  const std::string text = screen.row_text(row);
  if (col < 1 || col > kCols || length <= 0)
    return {};
  return text.substr(col - 1, static_cast<std::size_t>(length));
}

std::string screen_dump(const Screen& screen) {
  std::string dump;
  for (int row = 1; row <= kRows; ++row) {
    if (row > 1)
      dump.push_back('\n');
    dump += trimmed_row(screen, row);
  }
  return dump;
}

}  // namespace tarnwell::console
