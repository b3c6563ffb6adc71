// The full-screen terminal: draws the 25 x 80 cell grid with ncursesw and decodes its keys.
//
// Use from main():
//
//   if (!platform::stdio_is_terminal()) { /* "needs a terminal" on stderr */ return 2; }
//   try {
//     platform::Terminal terminal;                 // full-screen from here on
//     const bool colour = terminal.colour_display();  // the start-up colour choice
//     ... run the program on `terminal` ...
//     terminal.leave(last_grid);                   // optional: the destructor does it too
//   } catch (const platform::TerminalError& e) {    // only the constructor throws it
//     platform::write_stderr_line(platform::message(e.what()));
//     return 2;
//   }
//
// Whatever way the program ends, the terminal is put back: the destructor (normal end and
// exception unwinding) leaves full-screen mode and prints the last screen on the normal screen;
// the signals that end the process restore the modes through the SignalGuard (term_guard.h).
//
// Drawing is coalesced: show(grid, false) draws at most about 30 times a second and costs only
// a coarse clock read otherwise; show(grid, true), wait_key and leave bring the terminal fully
// up to date. Only rows that changed since the last drawing are handed to curses, which sends
// only the cells that differ. Every redraw also reads what was typed, so a Ctrl+C typed while
// the program is busy is noticed (break_pending()) and other keys are kept in order.
//
// The characters: each code shows its code-page-437 symbol, in a UTF-8 locale (the
// environment's character type, else C.UTF-8); without one, or for a symbol that is not one
// cell wide, an ASCII stand-in. A cell whose foreground equals its background is sent as a
// blank, so hidden text never reaches the terminal or its scrollback.
//
// Keys: Ctrl+C (the keyboard is in raw mode, so it arrives as a byte) is Ctrl+Break: it sets
// break_pending(), throws away the keys typed before it, and reads as Key{3, 46}.
//
// A window smaller than 80 x 25 shows a one-line request to enlarge it, and show(grid, true)
// and wait_key wait until it is large enough (or Ctrl+C is typed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/device.h"

namespace tarnwell::platform {

// The terminal cannot be driven full-screen (no terminal, TERM unset or "dumb", no cursor
// addressing, curses refused it). what() is a sentence for stderr; the program exits with 2.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when standard input and standard output are both terminals.
bool stdio_is_terminal();

struct TerminalOptions {
  // ASCII stand-ins even where the locale could show the code page's symbols: for a terminal
  // whose font lacks them, and for testing the stand-ins where every locale is UTF-8.
  bool ascii_symbols = false;
};

class Terminal : public Device {
 public:
  // Starts full-screen mode on the terminal at `in` and `out` (one terminal: input is read
  // from `in`, modes and output go through `out`). Throws TerminalError.
  explicit Terminal(std::FILE* in = stdin, std::FILE* out = stdout, TerminalOptions options = {});
  // Leaves full-screen mode (see leave()) if that has not happened yet.
  ~Terminal() override;

  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The start-up colour choice: true when the screens are drawn in colour (the terminal has
  // at least 8 colours and NO_COLOR is not set).
  bool colour_display() const;

  // True when the code page's symbols are shown, false when ASCII stand-ins are.
  bool shows_unicode() const;

  void show(const CellGrid& grid, bool now) override;
  Key wait_key(const CellGrid& grid) override;
  std::optional<Key> poll_key(const CellGrid& grid) override;
  bool break_pending() const override;

  // Ends full-screen mode: the terminal's modes, cursor and colours are restored, and the rows
  // of `last` up to its last non-empty one are printed on the normal screen as plain text (no
  // control characters, hidden cells blank), so the last screen stays visible. On a terminal
  // without a separate full-screen buffer the screen already stays as it was and nothing is
  // printed. Later calls do nothing.
  void leave(const CellGrid& last);

 private:
  struct Impl;
  void draw_now(const CellGrid& grid);

  std::unique_ptr<Impl> impl_;
  // When show(grid, false) may draw next (CLOCK_MONOTONIC_COARSE), kept here so the
  // frequent no-draw path touches nothing else.
  std::timespec next_draw_{};
};

}  // namespace tarnwell::platform
