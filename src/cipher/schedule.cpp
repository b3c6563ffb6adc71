#include <string.h>

#include <algorithm>

#include "cipher/core.h"

namespace tarnwell::cipher {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The bytes of the UTF-8 character at `pos`, counted as the command tail is decoded: the lead
// byte's length when all its continuation bytes follow it, else 1 (a stray byte).
std::size_t character_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (pos + length > text.size())
    return 1;
  const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                     text.begin() + static_cast<std::ptrdiff_t>(pos + length), continues)
             ? length
             : 1;
}

}  // namespace

KeywordCharacters::KeywordCharacters(std::string_view utf8) {
  // Any byte that is not ASCII stands for its character: it is no hex digit, as the character
  // is none, and shows as the tail's decoding shows a character it cannot name.
  constexpr char kNotAscii = '?';
  for (std::size_t pos = 0; pos < utf8.size() && count_ < kKeywordLength; ++count_) {
    const std::size_t length = character_length(utf8, pos);
    const auto first = static_cast<unsigned char>(utf8[pos]);
    chars_[count_] = length == 1 && first < 0x80 ? utf8[pos] : kNotAscii;
    pos += length;
  }
}

KeywordCharacters::~KeywordCharacters() {
  explicit_bzero(chars_.data(), chars_.size());
}

bool keyword_long_enough(std::string_view keyword) {
  return keyword.size() >= kKeywordLength;
}

int hex_pair_value(char first, char second) {
  const int hi = hex_digit(first);
  // Reading stops at the first character that is no hex digit: "1F" gives 31, "5G" gives 5 and
  // "G5" gives 0.
  if (hi < 0)
    return 0;
  const int lo = hex_digit(second);
  return lo < 0 ? hi : 16 * hi + lo;
}

void fill_table(int seed, std::array<std::uint8_t, 257>& rndtab, const EntryListener& listen) {
  // All values stay whole and below 2^24, so integer arithmetic gives exactly what the
  // single-precision recurrence gives.
  long value = seed;
  for (int index = 1; index <= 256; ++index) {
    value = 32771 + 997 * value;
    value -= 32768 * (value / 32768);  // non-negative, so / is INT
    // The reduced value feeds the next round. Seed 1 gives 33768, then 1000, then 232, which is
    // both entry 1 and the input for entry 2.
    value %= 256;
    rndtab[index] = static_cast<std::uint8_t>(value);
    if (listen)
      listen(index, static_cast<int>(value));
  }
}

void derive_codes(std::string_view keyword, KeySchedule& ks) {
  for (std::size_t n = 0; n < ks.kwcode.size(); ++n) {
    const char a = keyword[2 * n];
    const char b = keyword[2 * n + 1];
    ks.kwhex[n] = std::string("&H") + a + b;
    ks.kwcode[n] = hex_pair_value(a, b);
  }
  ks.rndseed = ks.kwcode[3] % 256;
  for (std::size_t n = 0; n < ks.loopptr.size(); ++n)
    ks.loopptr[n] = ks.kwcode[n] % kPeriods[n] + 1;
}

KeySchedule schedule_for(std::string_view keyword) {
  KeySchedule ks;
  derive_codes(keyword, ks);
  fill_table(ks.rndseed, ks.rndtab);
  lay_out_tables(ks.rndtab, ks.tables);
  return ks;
}

}  // namespace tarnwell::cipher
