// How a screen cell looks on a real terminal: which symbol stands for its code and which
// colours and attributes stand for its colour byte. Plain functions of the terminal's abilities,
// with no terminal behind them, so every choice is tested on its own.
#pragma once

#include <array>
#include <cstdint>

namespace tarnwell::platform {

// ---- Symbols ------------------------------------------------------------------------------

// A printable ASCII character that stands for a code when the terminal cannot show the code
// page's symbol: accented letters lose their accents, box lines become + - | =, blocks #.
char ascii_stand_in(std::uint8_t code);

// The columns a character takes in the current locale (wcwidth; -1 for one it cannot print).
using WidthFunction = int (*)(char32_t);
int locale_width(char32_t ch);

// The character each code is shown as: its code-page symbol when the terminal takes Unicode
// and the symbol is exactly one cell wide, else its ASCII stand-in. Never a control character.
using SymbolTable = std::array<char32_t, 256>;
SymbolTable make_symbol_table(bool unicode, WidthFunction width = locale_width);

// For a terminal whose character set is not Unicode (a locale such as C or Latin-1).
//
// The letter by which curses knows the terminal's line-drawing character that stands for a box
// line, corner, shade or full block of the code page ('q' a horizontal line, 'x' a vertical
// one, 'l' the upper left corner ...; double lines as single ones); 0 for any other code.
char line_drawing_letter(std::uint8_t code);

// Whether the current locale's character set has a character (wcrtomb can write it).
using EncodableFunction = bool (*)(char32_t);
bool locale_encodes(char32_t ch);

// In a table for such a terminal: the code is drawn with its line_drawing_letter().
inline constexpr char32_t kLineDrawing = 0;

// The character each code is shown as on such a terminal: its code-page symbol where the
// character set has it and it is one cell wide, else kLineDrawing for the lines and blocks the
// line-drawing set shows, else its ASCII stand-in.
SymbolTable make_charset_symbol_table(EncodableFunction encodable = locale_encodes,
                                      WidthFunction width = locale_width);

// ---- Colours ------------------------------------------------------------------------------

// What the terminal can do with colour.
enum class ColourMode {
  kMono,      // attributes only: bold, reverse, blink
  kColour8,   // 8 colours in 8 x 8 pairs; bright foregrounds as bold
  kColour16,  // 16 foreground colours; bright foregrounds as colours 8 to 15
};

// The mode for a terminal with `colours` colours and `pairs` colour pairs. Colour is left out
// when `no_color` is set (a non-empty NO_COLOR in the environment).
ColourMode colour_mode_for(int colours, int pairs, bool no_color);

// True when NO_COLOR asks for no colour: set and not empty.
bool no_color_requested(const char* no_color_value);

// The terminal's colour number (curses order: black, red, green, yellow, blue, magenta, cyan,
// white) for a PC colour 0-7 (black, blue, green, cyan, red, magenta, brown, light grey).
int terminal_colour(int pc_colour);

// The pair number for a PC foreground and background, each 0-15 / 0-7 as the mode shows them
// (in kColour8 the foreground is 0-7). Pair 0 is black on black, defined as the terminal's
// default pair.
inline int pair_number(int fg, int bg) {
  return fg * 8 + bg;
}

// Pairs the mode needs: pair_number(fg, bg) for every foreground the mode shows.
inline int pairs_needed(ColourMode mode) {
  return mode == ColourMode::kColour16 ? 16 * 8 : mode == ColourMode::kColour8 ? 8 * 8 : 0;
}

// How one colour byte is shown.
struct Look {
  bool blank = false;  // foreground equals background: the code is never sent, only a blank
  int pair = 0;        // colour pair (0 in kMono)
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Look&, const Look&) = default;
};

Look look_of(std::uint8_t attr, ColourMode mode);

}  // namespace tarnwell::platform
