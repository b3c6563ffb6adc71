#include "platform/terminal_look.h"

#include <climits>
#include <cwchar>
#include <string_view>

#include "platform/cp437.h"

namespace tarnwell::platform {
namespace {

// Stand-ins for codes 0 to 31 (smileys, card suits, arrows ...) and 128 to 255 (letters,
// box lines, blocks, Greek and mathematical signs), 16 to a row.
constexpr std::string_view kLowStandIns =
    " oOv+%^*#o#mfdd*"   // 00
    "><|!PS_|^v><L-^v";  // 10
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    ":%#|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
static_assert(kLowStandIns.size() == 32 && kHighStandIns.size() == 128);

// Curses numbers for PC colours 0-7.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

char ascii_stand_in(std::uint8_t code) {
  if (code < 32)
    return kLowStandIns[code];
  if (code < 127)
    return static_cast<char>(code);
  if (code == 127)
    return '^';  // the house
  return kHighStandIns[code - 128];
}

int locale_width(char32_t ch) {
  return ::wcwidth(static_cast<wchar_t>(ch));
}

SymbolTable make_symbol_table(bool unicode, WidthFunction width) {
  SymbolTable table{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t symbol = cp437_screen_symbol(c);
    // A symbol of another width would shift the rest of its row.
    const bool usable = unicode && (symbol < 0x80 || width(symbol) == 1);
    table[code] = usable ? symbol : static_cast<char32_t>(ascii_stand_in(c));
  }
  return table;
}

char line_drawing_letter(std::uint8_t code) {
  // Codes 176 to 219: three shades, the single and double box lines and corners, a full block.
  static constexpr std::string_view kLetters =
      "aaaxuuukkuxkjjjk"  // B0 to BF
      "mvwtqnttmlvwtqnv"  // C0 to CF
      "vwwmmllnnjl0";     // D0 to DB
  if (code < 0xB0 || code >= 0xB0 + kLetters.size())
    return 0;
  return kLetters[code - 0xB0];
}

bool locale_encodes(char32_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state) != static_cast<std::size_t>(-1);
}

SymbolTable make_charset_symbol_table(EncodableFunction encodable, WidthFunction width) {
  SymbolTable table{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t symbol = cp437_screen_symbol(c);
    if (symbol < 0x80 || (encodable(symbol) && width(symbol) == 1)) {
      table[code] = symbol;
    } else if (line_drawing_letter(c) != 0) {
      table[code] = kLineDrawing;
    } else {
      table[code] = static_cast<char32_t>(ascii_stand_in(c));
    }
  }
  return table;
}

ColourMode colour_mode_for(int colours, int pairs, bool no_color) {
  if (no_color || colours < 8 || pairs < pairs_needed(ColourMode::kColour8)) {
    return ColourMode::kMono;
  }
  if (colours >= 16 && pairs >= pairs_needed(ColourMode::kColour16))
    return ColourMode::kColour16;
  return ColourMode::kColour8;
}

bool no_color_requested(const char* no_color_value) {
  return no_color_value != nullptr && no_color_value[0] != '\0';
}

int terminal_colour(int pc_colour) {
  return kTerminalColour[pc_colour & 7];
}

Look look_of(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  Look look;
  look.blank = fg == bg;
  if (mode == ColourMode::kMono) {
    // Without colour: a coloured background reads as reverse video, a bright foreground as bold.
    look.reverse = bg != 0;
    look.bold = !look.blank && fg >= 8;
    look.blink = !look.blank && (attr & 0x80) != 0;
    return look;
  }
  if (look.blank) {
    // Only the background shows; any foreground other than it will do.
    look.pair = pair_number(bg == 7 ? 0 : 7, bg);
    return look;
  }
  look.blink = (attr & 0x80) != 0;
  if (mode == ColourMode::kColour16) {
    look.pair = pair_number(fg, bg);
  } else {
    look.pair = pair_number(fg & 7, bg);
    look.bold = fg >= 8;
  }
  return look;
}

}  // namespace tarnwell::platform
