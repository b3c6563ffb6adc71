// What the input routines leave for their callers, and the colours of every screen.
#pragma once

#include <string>

namespace tarnwell::console {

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

}  // namespace tarnwell::console
