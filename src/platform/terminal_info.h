// What the terminal description (terminfo) says about the terminal: whether it can be driven
// full-screen at all, and the sequences that undo full-screen mode. Kept apart from the drawing
// code because <term.h> defines a macro for every capability name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::platform {

// Why the terminal type `term` cannot be driven full-screen on descriptor `fd`, or an empty
// text when it can: TERM unset or empty, "dumb", no description of it, or no cursor addressing.
std::string terminal_type_problem(const char* term, int fd);

// The number of colours and colour pairs the description of `term` gives (-1 for none), or
// nullopt when there is no usable description.
struct ColourAbilities {
  int colours = -1;
  int pairs = -1;
};
std::optional<ColourAbilities> colour_abilities(const char* term, int fd);

// A capability string without its padding ("$<5>", "$<2*/>"): the delays are for real
// hardware terminals, and the signal path writes the bytes straight out.
std::string strip_padding(std::string_view capability);

// The bytes that undo full-screen mode on the terminal curses is driving, for the signal path:
// cancel a half-sent sequence, attributes and colours off, the whole screen as scroll region,
// cursor visible, keypad local, leave the alternate screen.
std::string reset_sequence(int screen_lines);

// True when the terminal has a separate full-screen buffer (enter/exit_ca_mode).
bool has_alternate_screen();

}  // namespace tarnwell::platform
