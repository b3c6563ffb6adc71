// How cells look on a terminal: the colour table, the colour modes, attributes to looks, the
// ASCII stand-ins and the choice between symbol and stand-in.
#include "platform/terminal_look.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/cp437.h"

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace tarnwell::platform {
namespace {

TEST(TerminalColour, PcOrderToCursesOrder) {
  // The PC has blue in bit 0 and red in bit 2, while curses has them the other way round. Swapping
  // the two bits turns 1 into 4 and 6 into 3; 0, 2, 5 and 7 stay as they are.
  const int expected[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (int pc = 0; pc < 8; ++pc)
    EXPECT_EQ(terminal_colour(pc), expected[pc]) << pc;
}

struct ModeCase {
  int colours;
  int pairs;
  bool no_color;
  ColourMode mode;
};

// Keeps the test names that ctest lists short.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.colours << " colours, " << c.pairs << " pairs";
}

class ColourModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ColourModes, FollowTheTerminalsAbilities) {
  const ModeCase& c = GetParam();
  EXPECT_EQ(colour_mode_for(c.colours, c.pairs, c.no_color), c.mode)
      << c.colours << " colours, " << c.pairs << " pairs";
}

// A mode needs enough colours and enough pairs for every foreground on 8 backgrounds: 16 x 8 = 128
// or 8 x 8 = 64. With 16 colours but 64 pairs the choice drops to 8 colours, and with 63 pairs to
// none. A count of -1, as curses reports a missing ability, is simply too small, and no_color
// overrides even the richest terminal.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ColourModes,
    ::testing::Values(ModeCase{256, 65536, false, ColourMode::kColour16},  // tmux-256color
                      ModeCase{16, 256, false, ColourMode::kColour16},     // xterm-16color
                      ModeCase{16, 128, false, ColourMode::kColour16},
                      ModeCase{16, 64, false, ColourMode::kColour8},  // too few pairs for 16
                      ModeCase{8, 64, false, ColourMode::kColour8},   // screen, xterm
                      ModeCase{8, 63, false, ColourMode::kMono},      // not even 8 x 8
                      ModeCase{2, 0, false, ColourMode::kMono},
                      ModeCase{-1, -1, false, ColourMode::kMono},
                      ModeCase{256, 65536, true, ColourMode::kMono}));  // NO_COLOR

TEST(NoColor, CountsWhenSetAndNotEmpty) {
  // A null pointer is what getenv() gives for a variable that is not set.
  EXPECT_FALSE(no_color_requested(nullptr));
  EXPECT_FALSE(no_color_requested(""));  // an empty NO_COLOR asks for nothing
  EXPECT_TRUE(no_color_requested("1"));
  EXPECT_TRUE(no_color_requested("0"));  // any non-empty value counts
}

// Fields that a case leaves out of its look keep their defaults and are compared as well, so a
// stray bold or blink fails the test.
struct LookCase {
  std::uint8_t attr;
  ColourMode mode;
  Look look;
};

// Keeps the test names that ctest lists short.
void PrintTo(const LookCase& c, std::ostream* os) {
  *os << "attribute " << int(c.attr);
}

class Looks : public ::testing::TestWithParam<LookCase> {};

TEST_P(Looks, OfAttribute) {
  const LookCase& c = GetParam();
  const Look got = look_of(c.attr, c.mode);
  EXPECT_EQ(got.blank, c.look.blank);
  EXPECT_EQ(got.pair, c.look.pair);
  EXPECT_EQ(got.bold, c.look.bold);
  EXPECT_EQ(got.blink, c.look.blink);
  EXPECT_EQ(got.reverse, c.look.reverse);
}

constexpr auto k16 = ColourMode::kColour16;
constexpr auto k8 = ColourMode::kColour8;
constexpr auto kMono = ColourMode::kMono;

// The low four bits of an attribute are the foreground, the next three the background and the top
// bit blink. 0xCE is thus foreground 14 on background 4, blinking; with 8 colours 14 becomes 6
// plus bold. A blank drops blink, as 0x91 shows, and takes foreground 7, or 0 on background 7.
// Without colour, a background other than black becomes reverse and a bright foreground bold.
INSTANTIATE_TEST_SUITE_P(
    Attributes, Looks,
    ::testing::Values(
        // Bright white on blue: a bright colour with 16 colours, bold light grey with 8.
        LookCase{0x1F, k16, {.pair = pair_number(15, 1)}},
        LookCase{0x1F, k8, {.pair = pair_number(7, 1), .bold = true}},
        LookCase{0x07, k16, {.pair = pair_number(7, 0)}},
        LookCase{0x07, k8, {.pair = pair_number(7, 0)}},
        // Dark grey on black in 8 colours: bold black, the default pair.
        LookCase{0x08, k8, {.pair = 0, .bold = true}},
        LookCase{0x08, k16, {.pair = pair_number(8, 0)}},
        // Blinking yellow on red.
        LookCase{0xCE, k16, {.pair = pair_number(14, 4), .blink = true}},
        LookCase{0xCE, k8, {.pair = pair_number(6, 4), .bold = true, .blink = true}},
        // Foreground equal to background: a blank in the background colour, nothing else.
        LookCase{0x11, k16, {.blank = true, .pair = pair_number(7, 1)}},
        LookCase{0x91, k8, {.blank = true, .pair = pair_number(7, 1)}},
        LookCase{0x77, k16, {.blank = true, .pair = pair_number(0, 7)}},
        LookCase{0x00, k8, {.blank = true, .pair = pair_number(7, 0)}},
        // Without colour: attributes only.
        LookCase{0x07, kMono, {}}, LookCase{0x0F, kMono, {.bold = true}},
        LookCase{0x70, kMono, {.reverse = true}},
        LookCase{0x1F, kMono, {.bold = true, .reverse = true}},
        LookCase{0x87, kMono, {.blink = true}}, LookCase{0x00, kMono, {.blank = true}},
        LookCase{0x11, kMono, {.blank = true, .reverse = true}},
        LookCase{0x99, kMono, {.bold = true, .blink = true, .reverse = true}}));

TEST(Looks, EveryVisibleColourCombinationHasItsOwnPairInSixteenColours) {
  std::set<int> pairs;
  // Stops at 127 because the top bit is blink, which does not choose a colour.
  for (int attr = 0; attr < 128; ++attr) {
    const Look look = look_of(static_cast<std::uint8_t>(attr), k16);
    ASSERT_GE(look.pair, 0);
    ASSERT_LT(look.pair, pairs_needed(k16));
    // Bright foregrounds have pairs of their own here, so bold is not needed to tell them from the
    // dark ones.
    EXPECT_FALSE(look.bold);
    if (!look.blank) {
      // insert() reports false when the pair is already there, which would mean two combinations
      // look the same.
      EXPECT_TRUE(pairs.insert(look.pair).second) << attr;
    }
  }
  // On each of the 8 backgrounds one foreground equals it and gives a blank, which leaves 128 - 8
  // = 120 pairs. Foregrounds 8 to 15 never equal a background.
  EXPECT_EQ(pairs.size(), 16u * 8u - 8u);
}

TEST(Looks, EightColourPairsStayWithinSixtyFour) {
  for (int attr = 0; attr < 256; ++attr) {
    const Look look = look_of(static_cast<std::uint8_t>(attr), k8);
    EXPECT_GE(look.pair, 0);
    EXPECT_LT(look.pair, pairs_needed(k8)) << attr;
    if (look.blank) {
      EXPECT_FALSE(look.bold || look.blink) << attr;
    }
  }
}

bool printable_ascii(char32_t c) {
  return c >= 0x20 && c < 0x7F;
}

TEST(AsciiStandIn, EveryCodeHasAPrintableOne) {
  for (int code = 0; code < 256; ++code) {
    const char c = ascii_stand_in(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(printable_ascii(static_cast<unsigned char>(c))) << code;
    if (code >= 32 && code < 127) {
      EXPECT_EQ(c, code);
    }
  }
}

TEST(AsciiStandIn, LooksLikeTheSymbol) {
  // Single and double vertical lines share '|', but the double horizontal line gets '=' where the
  // single one gets '-'. Codes 0 and 255 look empty and become spaces.
  const std::pair<int, char> cases[] = {{0, ' '},   {1, 'o'},   {7, '*'},   {16, '>'},  {24, '^'},
                                        {127, '^'}, {130, 'e'}, {142, 'A'}, {156, 'L'}, {164, 'n'},
                                        {176, ':'}, {178, '#'}, {179, '|'}, {186, '|'}, {196, '-'},
                                        {197, '+'}, {201, '+'}, {205, '='}, {219, '#'}, {224, 'a'},
                                        {227, 'p'}, {241, '+'}, {248, 'o'}, {253, '2'}, {255, ' '}};
  for (const auto& [code, stand_in] : cases) {
    EXPECT_EQ(ascii_stand_in(static_cast<std::uint8_t>(code)), stand_in) << code;
  }
}

// Stands in for the locale's width function, so the table does not depend on the machine the test
// runs on.
int width_one(char32_t) {
  return 1;
}
// A locale in which the smiley is wide and the house cannot be printed.
int width_odd(char32_t ch) {
  // These are the values wcwidth() uses: 2 for a wide character and -1 for one that cannot be
  // printed. The two characters are the symbols of codes 1 and 127.
  return ch == 0x263A ? 2 : ch == 0x2302 ? -1 : 1;
}

TEST(SymbolTable, SymbolsWhereTheyAreOneCellWide) {
  const SymbolTable table = make_symbol_table(true, width_one);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(table[code], cp437_screen_symbol(static_cast<std::uint8_t>(code))) << code;
  }
  const SymbolTable odd = make_symbol_table(true, width_odd);
  EXPECT_EQ(odd[1], U'o');
  EXPECT_EQ(odd[127], U'^');
  EXPECT_EQ(odd[2], cp437_screen_symbol(2));
}

TEST(SymbolTable, AsciiStandInsWithoutUnicode) {
  const SymbolTable table = make_symbol_table(false, width_one);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(table[code], static_cast<char32_t>(ascii_stand_in(static_cast<std::uint8_t>(code))));
  }
}

TEST(SymbolTable, NeverAControlCharacter) {
  for (const bool unicode : {true, false}) {
    for (const char32_t c : make_symbol_table(unicode, width_one)) {
      // Covers the control characters below space, DEL and the range from 0x80 to 0x9F, all of
      // which a terminal may act on instead of drawing.
      EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << static_cast<unsigned>(c);
    }
  }
}

// A character set that is not Unicode: what it has is drawn as itself, the code page's lines
// and blocks with the terminal's line-drawing set, the rest as ASCII stand-ins.
bool ascii_only(char32_t ch) {
  return ch < 0x80;
}
bool latin1_set(char32_t ch) {
  return ch < 0x100;
}

TEST(SymbolTable, ACharacterSetDrawsWhatItHas) {
  // Both tables use the same widths and differ only in the set they are asked about. Code 0x82
  // stays é where the set reaches 0xFF and becomes 'e' where it ends at 0x7F.
  const SymbolTable ascii = make_charset_symbol_table(ascii_only, width_one);
  const SymbolTable latin1 = make_charset_symbol_table(latin1_set, width_one);
  struct Case {
    std::uint8_t code;
    char32_t in_ascii;
    char32_t in_latin1;
  };
  for (const Case c : {Case{'A', U'A', U'A'}, Case{0x82, U'e', U'\u00E9'},  // é
                       Case{0x9C, U'L', U'\u00A3'},                         // £
                       Case{0x01, U'o', U'o'},                              // smiley
                       Case{0xC4, kLineDrawing, kLineDrawing},              // ─
                       Case{0xCD, kLineDrawing, kLineDrawing},              // ═
                       Case{0xB0, kLineDrawing, kLineDrawing},              // ░
                       Case{0xDB, kLineDrawing, kLineDrawing},              // █
                       Case{0xDF, U'#', U'#'},                              // ▀
                       Case{0xE0, U'a', U'a'}}) {                           // α
    EXPECT_EQ(ascii[c.code], c.in_ascii) << int{c.code};
    EXPECT_EQ(latin1[c.code], c.in_latin1) << int{c.code};
  }
  for (int code = 0; code < 256; ++code) {
    const bool line = line_drawing_letter(static_cast<std::uint8_t>(code)) != 0;
    // kLineDrawing is a marker, not a character to print; the letter says what to draw. The two
    // must agree for every code, or a marked cell would have no letter. The half block 0xDF has
    // none and falls back to '#'.
    EXPECT_EQ(ascii[code] == kLineDrawing, line) << code;
  }
  // These are the letters of the VT100 line-drawing set: q and x are the horizontal and vertical
  // lines, l and j the upper left and lower right corners, n the crossing.
  EXPECT_EQ(line_drawing_letter(0xC4), 'q');
  EXPECT_EQ(line_drawing_letter(0xB3), 'x');
  EXPECT_EQ(line_drawing_letter(0xDA), 'l');
  EXPECT_EQ(line_drawing_letter(0xD9), 'j');
  EXPECT_EQ(line_drawing_letter(0xC5), 'n');
}

TEST(SymbolTable, EverySymbolIsOneCellWideInCUtf8) {
  // Copied into a string because the next setlocale() call may overwrite the text behind the
  // pointer.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // A failed call leaves the locale as it was, so skipping here needs no clean-up. On success it
  // must come before the widths are asked for, since wcwidth() follows LC_CTYPE.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    GTEST_SKIP() << "no C.UTF-8 locale";
  const SymbolTable table = make_symbol_table(true);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(table[code], cp437_screen_symbol(static_cast<std::uint8_t>(code))) << code;
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(table[code])), 1) << code;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace tarnwell::platform
