// The console: the screen model drawn on a device, the key reads and the input routines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/format.h"
#include "console/lines.h"
#include "console/results.h"
#include "console/screen.h"
#include "platform/device.h"
#include "platform/secret.h"

namespace tarnwell::console {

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
  // Enter ends it and the line. What is typed may be the keyword: it comes in the string that
  // wipes itself.
  platform::SecretString read_line();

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
