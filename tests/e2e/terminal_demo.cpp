// A small program on the full-screen terminal alone, for the tmux tests: it draws a known
// screen, echoes the keys it reads, and writes what happened to a log file.
//
//   terminal_demo [--ascii] LOG
//
// Screen: row 1 the symbols of codes 1, 7, 16, 127, 176, 219; row 2 colour samples; row 3 a
// hidden word (foreground = background); row 4 the last key; row 5 the typed characters;
// row 25 a word and code 219 in the bottom-right cell. Keys: q ends, x ends by an exception,
// b busies itself with coalesced drawing until Ctrl+C and then logs the keys left waiting,
// Ctrl+C ends after noting the break.
// Exit status: 0 normal end, 2 no usable terminal, 3 the exception.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace {

using tarnwell::platform::CellGrid;
using tarnwell::platform::Key;
using tarnwell::platform::Terminal;

void put(CellGrid& grid, int row, int col, std::string_view codes, std::uint8_t attr = 0x07) {
  for (const char c : codes)
    grid.at(row, col++) = {static_cast<std::uint8_t>(c), attr};
}

void clear_row(CellGrid& grid, int row) {
  for (int col = 1; col <= tarnwell::platform::kCols; ++col)
    grid.at(row, col) = {' ', 0x07};
}

CellGrid known_screen() {
  CellGrid grid;
  put(grid, 1, 1, "SYMBOLS \x01\x07\x10\x7f\xb0\xdb END");
  put(grid, 2, 1, "COLOURS");
  put(grid, 2, 9, "W1", 0x1F);   // bright white on blue
  put(grid, 2, 12, "Y4", 0x4E);  // yellow on red
  put(grid, 2, 15, "G0", 0x02);  // green on black
  put(grid, 2, 18, "B", 0x87);   // blinking light grey
  put(grid, 2, 20, "D8", 0x08);  // dark grey on black
  put(grid, 3, 1, "HIDDEN [");
  put(grid, 3, 9, "SECRET", 0x11);
  put(grid, 3, 15, "]");
  put(grid, 4, 1, "LAST");
  put(grid, 5, 1, "TYPED ");
  put(grid, 25, 1, "BOTTOM");
  put(grid, 25, 80, "\xdb");
  grid.cursor_row = 5;
  grid.cursor_col = 7;
  return grid;
}

class Log {
 public:
  explicit Log(const char* path) : out_(path, std::ios::app) {}
  void line(const std::string& text) { out_ << text << std::endl; }

 private:
  std::ofstream out_;
};

std::string key_text(Key key) {
  return std::to_string(key.ch) + "/" + std::to_string(key.scan);
}

// Calls show(grid, false) the way a busy file job does, until Ctrl+C is noticed.
void busy_until_break(Terminal& terminal, CellGrid& grid, Log& log) {
  log.line("busy");
  for (long i = 0; i < 2'000'000'000L && !terminal.break_pending(); ++i) {
    grid.at(4, 30) = {static_cast<std::uint8_t>('0' + i % 10), 0x07};
    terminal.show(grid, false);
  }
  log.line(terminal.break_pending() ? "busy-break" : "busy-timeout");
  // What is left of the typeahead: after a break only the break itself.
  while (const auto key = terminal.poll_key(grid))
    log.line("after " + key_text(*key));
}

void run(Terminal& terminal, Log& log) {
  CellGrid grid = known_screen();
  log.line(std::string("ready unicode=") + (terminal.shows_unicode() ? "1" : "0") +
           " colour=" + (terminal.colour_display() ? "1" : "0"));
  int typed_col = 7;
  for (;;) {
    const Key key = terminal.wait_key(grid);
    log.line(key_text(key));
    clear_row(grid, 4);
    put(grid, 4, 1, "LAST " + key_text(key));
    if (terminal.break_pending()) {
      log.line("break");
      break;
    }
    if (key.ch == 'q')
      break;
    if (key.ch == 'x')
      throw std::runtime_error("asked to fail");
    if (key.ch == 'b') {
      busy_until_break(terminal, grid, log);
      break;
    }
    if (key.ch >= 32 && typed_col <= tarnwell::platform::kCols) {
      grid.at(5, typed_col++) = {key.ch, 0x07};
      grid.cursor_col = typed_col <= tarnwell::platform::kCols ? typed_col : 80;
    }
  }
  terminal.show(grid, true);
  log.line("end");
}

}  // namespace

int main(int argc, char** argv) {
  const bool ascii = argc == 3 && std::string_view(argv[1]) == "--ascii";
  if (argc != 2 && !ascii) {
    std::fputs("usage: terminal_demo [--ascii] LOG\n", stderr);
    return 64;
  }
  Log log(argv[argc - 1]);
  if (!tarnwell::platform::stdio_is_terminal()) {
    std::fputs("terminal_demo: needs a terminal\n", stderr);
    return 2;
  }
  try {
    Terminal terminal(stdin, stdout, {.ascii_symbols = ascii});
    run(terminal, log);
  } catch (const tarnwell::platform::TerminalError& e) {
    std::fprintf(stderr, "terminal_demo: %s\n", e.what());
    return 2;
  } catch (const tarnwell::platform::InputClosed&) {
    log.line("closed");
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "terminal_demo: %s\n", e.what());
    return 3;
  }
  return 0;
}
