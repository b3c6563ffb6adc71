// The console: screen operations drawn on the device, the keyboard reads and Ctrl+Break.
#include "console/console.h"

#include <algorithm>

#include "platform/secret.h"

namespace tarnwell::console {
namespace {

using platform::code::kBackspace;
using platform::code::kEnter;
using platform::code::kEsc;
constexpr std::size_t kLineBuffer = 255;

// Enhanced keyboards give 224 for their extra grey keys; they read like the classic extended
// keys, and so does a 224 typed any other way.
Key normalised(Key key) {
  if (key.ch == 224)
    key.ch = 0;
  return key;
}

// The cell just written: before the cursor, at the end of the row above from column 1, or
// under the cursor in the pending state.
std::pair<int, int> cell_before_cursor(const Screen& screen) {
  if (screen.pending())
    return {kRows, kCols};
  if (screen.column() > 1)
    return {screen.row(), screen.column() - 1};
  if (screen.row() > 1)
    return {screen.row() - 1, kCols};
  return {1, 1};
}

std::string key_string(Key key) {
  if (key.ch == 0)
    return std::string{'\0', static_cast<char>(key.scan)};
  return std::string(1, static_cast<char>(key.ch));
}

}  // namespace

Console::Console(platform::Device& device) : device_(device) {
  screen_.set_text_sink(device_.text_sink());
}

void Console::check_break() {
  // The break ends the program as end program does; the keys typed ahead die with it.
  if (device_.break_pending())
    throw EndProgram{kBreakStatus};
}

void Console::changed() {
  device_.show(screen_.grid(), false);
}

void Console::show_waiting(std::string_view notice) {
  check_break();
  CellGrid shown = screen_.grid();
  int row = screen_.row();
  if (screen_.column() > 1)
    row = row < kRows ? row + 1 : row - 1;
  const auto length = std::min<std::size_t>(notice.size(), kCols);
  for (std::size_t i = 0; i < length; ++i)
    shown.at(row, static_cast<int>(i) + 1) =
        Cell{static_cast<std::uint8_t>(notice[i]), screen_.attr()};
  // Drawing now also takes in the keys typed meanwhile; a Ctrl+Break among them is noted.
  device_.show(shown, true);
  check_break();
}

void Console::flush() {
  device_.show(screen_.grid(), true);
}

void Console::clear() {
  screen_.clear();
  changed();
}

void Console::set_colours(std::optional<int> fg, std::optional<int> bg) {
  if (fg && (*fg < 0 || *fg > 31)) {
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall,
                                 "text colour " + std::to_string(*fg));
  }
  if (bg && (*bg < 0 || *bg > 15)) {
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall,
                                 "background colour " + std::to_string(*bg));
  }
  std::uint8_t attr = screen_.attr();
  if (fg) {
    // 16 to 31 are 0 to 15 blinking.
    attr = static_cast<std::uint8_t>((attr & 0x70) | (*fg & 0x0F) | (*fg >= 16 ? 0x80 : 0));
  }
  if (bg)
    attr = static_cast<std::uint8_t>((attr & 0x8F) | ((*bg & 0x07) << 4));
  screen_.set_attr(attr);
}

void Console::locate(std::optional<int> row, std::optional<int> col) {
  screen_.locate(row.value_or(screen_.row()), col.value_or(screen_.column()));
  changed();
}

void Console::print(std::string_view text) {
  check_break();
  screen_.print_item(text);
  changed();
}

void Console::print_number(double value) {
  print(free_format(value));
}

void Console::print_masked(Mask& mask, double value) {
  print(mask.format(value));
}

void Console::end_line() {
  check_break();
  screen_.end_line();
  changed();
}

void Console::print_blanks(int n) {
  check_break();
  screen_.print_blanks(n);
  changed();
}

void Console::tab(int col) {
  check_break();
  screen_.tab(col);
  changed();
}

std::string Console::key_nowait() {
  return key_nowait_showing(screen_.grid());
}

std::string Console::key_nowait_showing(const CellGrid& shown) {
  check_break();
  const std::optional<Key> key = device_.poll_key(shown);
  if (!key)
    return {};
  check_break();
  return key_string(normalised(*key));
}

Key Console::read_key_showing(const CellGrid& shown) {
  check_break();
  const Key key = device_.wait_key(shown);
  check_break();
  return normalised(key);
}

std::uint8_t Console::wait_key() {
  return read_key().ch;
}  // the scan code is dropped

std::string Console::key_when_there() {
  // The editor moves its cursor back onto the underscore only once the key is there; until
  // then the device shows the cursor on the underscore already, as every prompt does.
  CellGrid shown = screen_.grid();
  const auto [row, col] = cell_before_cursor(screen_);
  shown.cursor_row = row;
  shown.cursor_col = col;
  // Polling again and again would spin on a real keyboard: once the poll finds nothing, wait
  // for the key instead. The key string is the same either way.
  std::string key = key_nowait_showing(shown);
  if (key.empty())
    key = key_string(read_key_showing(shown));
  return key;
}

platform::SecretString Console::read_line() {
  platform::SecretString typed;
  for (;;) {
    const Key key = read_key();
    if (key.ch == kEnter)
      break;
    const bool back = key.ch == kBackspace || (key.ch == 0 && key.scan == platform::scan::kLeft);
    if (back || key.ch == kEsc) {
      // Esc takes back everything typed, one character at a time, as Backspace would.
      do {
        if (typed.empty())
          break;
        typed.pop_back();
        screen_.erase_back();
      } while (key.ch == kEsc);
    } else if (typed.size() < kLineBuffer) {
      typed.push_back(static_cast<char>(key.ch));
      screen_.write(std::string_view(&typed.back(), 1));
    }
    changed();
  }
  screen_.end_line();
  changed();
  return typed;
}

void Console::cursor_back(int columns) {
  locate(std::nullopt, column() - columns);
}

void Console::step_back(int cells) {
  // In the pending state the cursor stands after the last cell of the screen.
  const int at =
      screen_.pending() ? kRows * kCols : (screen_.row() - 1) * kCols + (screen_.column() - 1);
  const int to = at - cells;
  if (to < 0)
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall,
                                 "cursor position before the top of the screen");
  locate(to / kCols + 1, to % kCols + 1);
}

}  // namespace tarnwell::console
