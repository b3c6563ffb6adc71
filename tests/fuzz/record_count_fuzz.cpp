// The record count reader: a typed line's first field, its numeric value and the value stored
// as an integer. Any line must read without a fault, the field must be the part of the line its
// rule names, and storing must round to the nearest whole number (halves to even) or report
// overflow with error 6 exactly when the result leaves the 16-bit range. Numbers written from a
// known integer (decimal, with a half, hexadecimal, octal) must read back as that integer.
//
// Input: the typed line. A number to write is drawn from the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "fuzz_check.h"

using tarnwell::console::first_field;
using tarnwell::console::numeric_value;
using tarnwell::console::round_half_even;
using tarnwell::platform::RuntimeError;

namespace {

constexpr std::size_t kLineBuffer = 255;  // the line read keeps at most this many characters

bool fits_when_stored(double v) {
  // -32768.5 rounds to the even -32768; 32767.5 rounds to the even 32768.
  return v >= -32768.5 && v < 32767.5;
}

// Stores `v` as the program would, checking the result or the overflow.
void check_stored(double v) {
  int r = 0;
  try {
    r = round_half_even(v);
  } catch (const RuntimeError& e) {
    check(e.number() == tarnwell::platform::error::kOverflow);
    check(!fits_when_stored(v));
    return;
  }
  check(fits_when_stored(v));
  check(r >= -32768 && r <= 32767);
  const double distance = std::fabs(r - v);
  check(distance <= 0.5);
  if (distance == 0.5)
    check(r % 2 == 0);
}

void check_first_field(std::string_view line) {
  const std::string_view field = first_field(line);
  const std::size_t blank_end = line.find_first_not_of(' ');
  if (blank_end == std::string_view::npos) {
    check(field.empty());
    return;
  }
  // A view into the line itself, from where the rule says it starts to where it says it ends.
  const bool quoted = line[blank_end] == '"';
  const std::size_t begin = blank_end + (quoted ? 1 : 0);
  check(field.data() == line.data() + begin);
  check(begin + field.size() <= line.size());
  const std::size_t end = begin + field.size();
  const char stop = quoted ? '"' : ',';
  check(field.find(stop) == std::string_view::npos);
  check(end == line.size() || line[end] == stop);
}

std::string in_base(std::uint64_t v, unsigned base) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v % base]);
    v /= base;
  } while (v != 0);
  return s;
}

// "&H" and "&O" digits give a 16-bit signed value, or a 32-bit one when 16 bits do not hold it.
double radix_reading(std::uint32_t v) {
  if (v <= 0xFFFF)
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  return static_cast<std::int32_t>(v);
}

void check_known_numbers(FuzzedDataProvider& in, std::string_view line) {
  std::int64_t n = 0;
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      n = in.ConsumeIntegralInRange(-40'000, 40'000);
      break;
    case 1:
      n = in.ConsumeIntegral<std::int32_t>();
      break;
    default:  // doubles hold every integer up to 2^53, and n + 0.5 up to 2^52
      n = in.ConsumeIntegralInRange<std::int64_t>(-(std::int64_t{1} << 52), std::int64_t{1} << 52);
      break;
  }
  const std::string digits = std::string(in.ConsumeIntegralInRange(0, 3), '0') +
                             std::to_string(n < 0 ? -static_cast<std::uint64_t>(n) : n);
  const std::string sign = n < 0 ? "-" : (in.ConsumeBool() ? "+" : "");
  const std::string blanks(in.ConsumeIntegralInRange(0, 4), ' ');
  // What follows the field on the typed line; a comma ends a number.
  const std::string rest = "," + std::string(line);

  const double whole = static_cast<double>(n);
  check(numeric_value(" \t\n" + sign + digits + rest) == whole);
  const std::string typed = blanks + sign + digits + rest;
  check(first_field(typed) == sign + digits);
  check(numeric_value(first_field(typed)) == whole);
  check(numeric_value(blanks + "\"" + sign + digits + "\"" + rest) == 0);  // quote is no digit
  check(numeric_value(first_field(blanks + "\"" + sign + digits + "\"" + rest)) == whole);
  check_stored(whole);

  const double half = n < 0 ? whole - 0.5 : whole + 0.5;
  check(numeric_value(sign + digits + ".5" + rest) == half);
  check_stored(half);

  const auto bits = static_cast<std::uint32_t>(n);
  check(numeric_value("&H" + in_base(bits, 16) + rest) == radix_reading(bits));
  check(numeric_value("&h" + in_base(bits, 16) + rest) == radix_reading(bits));
  check(numeric_value("&O" + in_base(bits, 8) + rest) == radix_reading(bits));
  check(numeric_value("&" + in_base(bits, 8) + rest) == radix_reading(bits));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data),
                              size < kLineBuffer ? size : kLineBuffer);
  check_first_field(line);
  // The reader never fails: whatever the text, there is a value, and storing it either works
  // or is error 6.
  check_stored(numeric_value(first_field(line)));
  check_stored(numeric_value(line));

  FuzzedDataProvider in(data, size);
  check_known_numbers(in, line);
  return 0;
}
