#include "platform/cp437.h"

#include <array>

namespace tarnwell::platform {
namespace {

// Codes 128 to 255.
constexpr std::array<char16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The graphic symbols of codes 0 to 31 on the PC screen (code 0 shows as a blank).
constexpr std::array<char16_t, 32> kLowGraphics = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};

constexpr char32_t kHouse = 0x2302;  // code 127 on the screen

}  // namespace

char32_t cp437_text_char(std::uint8_t code) {
  return code < 128 ? code : kHigh[code - 128];
}

char32_t cp437_screen_symbol(std::uint8_t code) {
  if (code < 32)
    return kLowGraphics[code];
  // 127 lies below 128, so without this case it would come back as the control character itself.
  if (code == 127)
    return kHouse;
  return cp437_text_char(code);
}

// Screen symbols of the low codes are not searched: U+263A, shown for code 1, gives nullopt.
std::optional<std::uint8_t> cp437_from_unicode(char32_t ch) {
  if (ch < 128)
    return static_cast<std::uint8_t>(ch);
  // The index found is the code less 128: U+00E9 sits at index 2, so it gives 130.
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == ch)
      return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::size_t utf8_lead_length(std::uint8_t lead) {
  if (lead < 0x80)
    return 1;
  // C0 and C1 could begin only overlong two-byte forms, and F5 upwards only values beyond
  // 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// The caller must pass `pos` below `s.size()`, since the lead byte is read before any length
// check.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& pos) {
  const std::size_t length = utf8_lead_length(static_cast<std::uint8_t>(s[pos]));
  if (length == 0 || pos + length > s.size())
    return std::nullopt;
  // The lead byte keeps 7 bits alone, else 6, 5 or 4 ahead of the continuation bytes' 6 each.
  char32_t ch = static_cast<std::uint8_t>(s[pos]) & (length == 1 ? 0x7F : 0x7F >> length);
  // For E2 82 AC the lead leaves 0x2, then the value grows to 0x82 and 0x20AC.
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(s[pos + i]);
    if ((b & 0xC0) != 0x80)
      return std::nullopt;
    ch = (ch << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and what lies beyond Unicode are not characters.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kMin[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
    return std::nullopt;
  // Moved only after every check has passed, so a refused sequence leaves the caller's position
  // alone.
  pos += length;
  return ch;
}

// Empty input gives an empty string, not nullopt.
std::optional<std::string> utf8_to_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto ch = decode_utf8(utf8, pos);
    if (!ch)
      return std::nullopt;
    const auto code = cp437_from_unicode(*ch);
    if (!code)
      return std::nullopt;
    out.push_back(static_cast<char>(*code));
  }
  return out;
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  // Looser than utf8_lead_length: C0 80 measures 2 here although decode_utf8 refuses it, so the
  // lossy conversion turns the pair into one question mark.
  const std::size_t expect = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (pos + expect > s.size())
    return 1;
  for (std::size_t i = 1; i < expect; ++i) {
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80)
      return 1;
  }
  return expect;
}

SecretString utf8_to_cp437_lossy(std::string_view utf8, std::vector<std::size_t>* starts) {
  SecretString out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t len = utf8_sequence_length(utf8, pos);
    // One character at a time, straight into `out`: no copy of it is made on the way.
    std::size_t end = pos;
    const auto ch = decode_utf8(utf8.substr(0, pos + len), end);
    const auto code = ch && end == pos + len ? cp437_from_unicode(*ch) : std::nullopt;
    if (starts)
      starts->push_back(pos);
    out.push_back(code ? static_cast<char>(*code) : '?');
    pos += len;
  }
  if (starts)
    starts->push_back(utf8.size());
  return out;
}

// The value is not checked: surrogates are encoded like any other, and the caller must stay within
// 0x10FFFF. U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  // Only a lower bound, since codes from 128 up take two or three bytes each.
  out.reserve(cp437.size());
  for (const char c : cp437)
    append_utf8(out, cp437_text_char(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace tarnwell::platform
