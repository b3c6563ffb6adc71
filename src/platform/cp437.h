// Code page 437, the character set of the program's strings. Strings inside the program are
// CP437 bytes; text is converted at the edges: command tail and file names to and from UTF-8,
// and screen cells to the symbols the terminal shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret.h"

namespace tarnwell::platform {

// The character a CP437 code stands for in text: 0-127 are ASCII (control codes included).
char32_t cp437_text_char(std::uint8_t code);

// The symbol a CP437 code shows on the screen: as text, except that 1-31 and 127 show their
// graphic symbols (smiley, heart, ... house) and 0 shows as a blank.
char32_t cp437_screen_symbol(std::uint8_t code);

// The CP437 code of a Unicode character, if the code page has it.
std::optional<std::uint8_t> cp437_from_unicode(char32_t ch);

// The number of bytes of the UTF-8 character that `lead` starts (1 for ASCII); 0 for a byte
// that starts none (a continuation byte, C0, C1, F5-FF).
std::size_t utf8_lead_length(std::uint8_t lead);

// The character of the UTF-8 sequence at `pos`, which then moves past it; nullopt (and `pos`
// unchanged) for a cut or malformed sequence, an overlong form or a surrogate.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& pos);

// UTF-8 to CP437 text; nullopt when the input is not valid UTF-8 or holds a character that
// CP437 lacks.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);

// The length of the UTF-8 sequence that starts at `pos`: its lead byte's length when its
// continuation bytes are all there, else 1 (a stray byte).
std::size_t utf8_sequence_length(std::string_view s, std::size_t pos);

// UTF-8 to CP437 text character by character, never failing: a character that CP437 lacks, and
// a byte that does not start a whole UTF-8 sequence, each become one "?". `starts`, if given,
// receives the byte offset in `utf8` where each decoded character began, plus the end offset.
// What it decodes is the command tail and the keyword, so the text comes in the string that
// wipes itself.
SecretString utf8_to_cp437_lossy(std::string_view utf8, std::vector<std::size_t>* starts = nullptr);

// CP437 text to UTF-8 (every code has a character, so this cannot fail).
std::string cp437_to_utf8(std::string_view cp437);

// Appends the UTF-8 form of `ch` to `out`.
void append_utf8(std::string& out, char32_t ch);

}  // namespace tarnwell::platform
