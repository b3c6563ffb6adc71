// Reading a typed count: the first field of a line, its numeric value, the rounding.
#pragma once

#include <string_view>

namespace tarnwell::console {

// Reading a typed count. The first field of a line: leading blanks skipped, then up to the
// first comma, or, for a field that opens with a double quote, what stands between it and the
// next double quote.
std::string_view first_field(std::string_view line);
// The leading number of a text as a numeric read takes it: leading blanks (and tabs, line
// feeds) skipped, then an optional sign, digits, a decimal point, an exponent (E or D); or
// "&H" hexadecimal / "&O" or "&" octal digits, read as a 16-bit (up to 32-bit) signed value.
// A text that does not begin with a number is 0. Never fails: a number too large for a double,
// or octal or hexadecimal digits beyond 32 bits, reads as an infinity, which the caller may
// refuse or store (round_half_even then reports the overflow).
double numeric_value(std::string_view text);
// A float stored into an integer: nearest whole number, halves to even. A result outside the
// 16-bit range is error 6 (overflow).
int round_half_even(double value);

}  // namespace tarnwell::console
