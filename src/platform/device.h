// The text screen and keyboard as the program sees them: a grid of 25 x 80 character cells and
// keys as (character code, scan code) pairs. The console keeps the model; a Device shows it and
// delivers keys. Devices: the full-screen terminal, the plain-text batch output and, in tests,
// a scripted headless one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tarnwell::platform {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// One screen cell: a code-page-437 code and a colour attribute (bits 0-3 foreground, 4-6
// background, 7 blink).
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attr = 7;
  // Written as key material (a keyword, its codes, pointers, seed or table): shown on the
  // screen as any cell, but never in a copy of the screen that outlives the program.
  bool key_material = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What a device needs to draw: the cells, row-major, and where the cursor is shown (1-based).
struct CellGrid {
  std::array<Cell, kRows * kCols> cells{};
  int cursor_row = 1;
  int cursor_col = 1;

  Cell& at(int row, int col) { return cells[(row - 1) * kCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kCols + (col - 1)]; }
};

// A key as the PC keyboard delivers it. Extended keys (cursor, function keys) have ch == 0.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Character codes of the keys the program tells apart by their code.
namespace code {
inline constexpr std::uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
}

// Scan codes of the extended keys the program may see.
namespace scan {
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                              kDown = 80, kPgDn = 81, kIns = 82, kDel = 83, kF1 = 59, kF10 = 68,
                              kF11 = 133, kF12 = 134, kCtrlC = 46;
}

// Raised by a device whose input has ended for good (stdin at end of file, terminal gone).
struct InputClosed {};

// Receives what is written to the screen as a stream of text: the batch road shows its screen
// output as plain lines this way.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // A code written into the cell at column `col` (1-80) of the current row. The same column
  // can be written again, as when a key is echoed over the underscore that marked its place.
  virtual void put(std::uint8_t code, int col) = 0;
  virtual void new_row() = 0;  // the cursor went on to a new row
};

class Device {
 public:
  virtual ~Device() = default;

  // The model changed. A device may draw now or later; with `now` it must be up to date on
  // return (the program is about to wait or end).
  virtual void show(const CellGrid& grid, bool now) = 0;

  // Waits for a key; the screen is brought up to date first. Throws InputClosed.
  virtual Key wait_key(const CellGrid& grid) = 0;

  // A key if one is waiting, without waiting. Throws InputClosed.
  virtual std::optional<Key> poll_key(const CellGrid& grid) = 0;

  // True once Ctrl+Break was pressed. The console ends the program at its next print or key.
  virtual bool break_pending() const { return false; }

  // Where the plain text of the screen goes, if anywhere (the batch road).
  virtual TextSink* text_sink() { return nullptr; }
};

}  // namespace tarnwell::platform
