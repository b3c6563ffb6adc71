// Number formats (free format and masks) and the small text helpers of the console.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/console.h"

namespace tarnwell::console {
namespace {

// The shape of one mask field.
struct Field {
  int int_positions = 0;  // "#" and "," before the point
  bool separators = false;
  // Kept apart from `decimals` because a point with no "#" after it is still printed: "##." shows
  // 12 as "12.".
  bool point = false;
  int decimals = 0;
};

// A point opens a field only when a "#" follows it, so a full stop in the literal text stays
// literal. A comma never opens one.
bool starts_field(std::string_view text, std::size_t i) {
  if (text[i] == '#')
    return true;
  return text[i] == '.' && i + 1 < text.size() && text[i + 1] == '#';
}

std::size_t find_field(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (starts_field(text, i))
      return i;
  }
  return std::string_view::npos;
}

// Reads the field at `start`; returns one past its end.
std::size_t read_field(std::string_view text, std::size_t start, Field& field) {
  std::size_t i = start;
  // "#,###.##" gives five integer positions, since the comma counts as one, and two decimals.
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') {
      field.point ? ++field.decimals : ++field.int_positions;
    } else if (c == ',' && !field.point) {
      ++field.int_positions;
      field.separators = true;
    } else if (c == '.' && !field.point) {
      field.point = true;
    } else {
      // A second point, or a comma after the point, ends the field. "#.#.#" is therefore two
      // fields, "#.#" and ".#".
      break;
    }
  }
  return i;
}

// Adds one to a string of decimal digits.
void increment(std::string& digits) {
  // The carry runs from the right and stops at the first digit that is not 9: "199" becomes "200".
  // When all are 9 the text grows by one digit, "99" to "100", which rounded_digits detects by its
  // length.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The digits of `magnitude` (>= 0) rounded to `decimals` places, a dropped first digit of 5 or
// more rounding up. The value is first taken to 15 significant digits, as shown in decimal, so
// that 1.0005 counts as the half it looks like rather than its binary neighbour below.
void rounded_digits(double magnitude, int decimals, std::string& int_part, std::string& frac) {
  char buf[64];
  // The value must be finite, because the loop below looks for the "e" of the exponent;
  // render_field turns other values away first.
  std::snprintf(buf, sizeof buf, "%.14e", magnitude);
  std::string mantissa;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.')
      mantissa.push_back(*p);
  }
  // 123 is printed with e+02 and gives 3; 0.05 is printed with e-02 and gives -1, meaning one zero
  // between the point and the first mantissa digit.
  const int point = std::atoi(p + 1) + 1;  // digits of the mantissa before the decimal point

  std::string all;  // integer digits then fraction digits, `ints` of them before the point
  int ints = 0;
  if (point > 0) {
    ints = point;
    all = mantissa;
    if (static_cast<int>(all.size()) < ints)
      all.append(ints - all.size(), '0');
  } else {
    all = std::string(-point, '0') + mantissa;
  }
  const auto keep = static_cast<std::size_t>(ints) + static_cast<std::size_t>(decimals);
  if (all.size() < keep)
    all.append(keep - all.size(), '0');
  // Only the first dropped digit decides. 1.0005 to 3 places keeps "1000", sees the 5 and becomes
  // "1001", that is 1.001.
  const bool round_up = all.size() > keep && all[keep] >= '5';
  all.resize(keep);
  if (round_up) {
    // Nothing is kept when a value below 1 is shown without decimals: 0.5 rounds up to a lone
    // integer digit 1.
    if (all.empty()) {
      all.assign(1, '1');
      ++ints;
    } else {
      const std::size_t before = all.size();
      increment(all);
      // A carry out of the front adds an integer digit, so the split moves with it: 9.99 to 1
      // place goes from "99" to "100" and splits as "10" and "0".
      if (all.size() > before)
        ++ints;
    }
  }
  int_part = all.substr(0, ints);
  frac = all.substr(ints);
  // Leading zeros go, so an integer part of zero comes back empty; render_field relies on this for
  // the sign and for fields without integer positions.
  const std::size_t first = int_part.find_first_not_of('0');
  int_part = first == std::string::npos ? std::string() : int_part.substr(first);
}

std::string with_separators(const std::string& digits) {
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5.
    if (i > 0 && (n - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string render_field(const Field& field, double value) {
  if (!std::isfinite(value))
    return std::string(1, '%').append(free_format(value));
  std::string int_part;
  std::string frac;
  rounded_digits(std::fabs(value), field.decimals, int_part, frac);
  // The sign is judged on the rounded digits, before a zero is filled in below, so -0.004 to 2
  // places shows as 0.00 without a minus.
  const bool negative =
      value < 0 && (!int_part.empty() || frac.find_first_not_of('0') != std::string::npos);

  // "#.##" shows 0.5 as "0.50", while ".##" has no place for the zero and shows ".50".
  if (int_part.empty() && field.int_positions > 0)
    int_part.assign(1, '0');
  if (field.separators)
    int_part = with_separators(int_part);
  std::string text;
  if (negative)
    text.push_back('-');
  text += int_part;
  const auto positions = static_cast<std::size_t>(field.int_positions);
  // The minus and the separators use up positions too: -12 fits "###" but comes out of "##" as
  // "%-12".
  if (text.size() > positions) {
    text.insert(text.begin(), '%');  // the field grows, marked in front
  } else {
    text.insert(text.begin(), positions - text.size(), ' ');
  }
  if (field.point)
    text += "." + frac;
  return text;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int digit_value(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  }
  // A digit too large for the base counts as no digit, so an 8 ends an octal number.
  return d < base ? d : -1;
}

// "&H1F", "&O17", "&17": a 16-bit signed value, or 32-bit when it does not fit 16 bits.
double radix_value(std::string_view text) {
  int base = 8;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
    ++i;
  }
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i], base);
    if (d < 0)
      break;
    if (v <= 0xFFFFFFFFu)
      v = v * base + d;
    // Stopping at the first value beyond 32 bits also keeps the 64-bit product from overflowing,
    // however many digits follow.
    if (v > 0xFFFFFFFFu)
      return std::numeric_limits<double>::infinity();
  }
  // The size of the value picks the width, not the number of digits: "&HFFFF" is -1, "&H10000" is
  // 65536 and "&HFFFFFFFF" is -1 again.
  if (v <= 0xFFFFu)
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

std::string free_format(double value) {
  // A negative zero is shown without a minus.
  const char* sign = std::signbit(value) && value != 0 ? "-" : " ";
  const double magnitude = std::fabs(value);
  char buf[64];
  if (std::isfinite(value) && magnitude < 1e15 && magnitude == std::trunc(magnitude)) {
    std::snprintf(buf, sizeof buf, "%.0f", magnitude);
  } else {
    // From 10^15 on, whole numbers take this road too and show an exponent: "1E+15".
    std::snprintf(buf, sizeof buf, "%.15G", magnitude);
  }
  return std::string(sign) + buf + " ";
}

Mask::Mask(std::string text) : text_(std::move(text)) {}

std::string Mask::format(double value) {
  const std::size_t start = find_field(text_, pos_);
  if (start == std::string::npos)
    return text_;  // no field at all
  Field field;
  const std::size_t end = read_field(text_, start, field);
  const std::size_t next = find_field(text_, end);
  const std::size_t literal_end = next == std::string::npos ? text_.size() : next;

  // Empty except on the first field, since later calls start right at theirs. "A ## B # C" filled
  // with 5 and then 6 gives "A  5 B " and then "6 C".
  std::string out = text_.substr(pos_, start - pos_);
  out += render_field(field, value);
  out += text_.substr(end, literal_end - end);
  pos_ = next == std::string::npos ? 0 : next;
  return out;
}

std::string blanks(int n) {
  if (n < 0)
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall, "negative count of blanks");
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string repeated(int n, std::string_view text) {
  if (n < 0)
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall,
                                 "negative count of characters");
  // Refused even when n is 0, since text[0] below needs a character.
  if (text.empty())
    throw platform::RuntimeError(platform::error::kIllegalFunctionCall,
                                 "repeated character of an empty text");
  return std::string(static_cast<std::size_t>(n), text[0]);
}

// The result is a view into the caller's text and is valid only as long as that text is. Blanks
// before the comma are kept.
std::string_view first_field(std::string_view line) {
  const std::size_t begin = line.find_first_not_of(' ');
  if (begin == std::string_view::npos)
    return {};
  line.remove_prefix(begin);
  if (line.front() == '"') {
    line.remove_prefix(1);
    // Commas inside the quotes belong to the field. Without a closing quote the field runs to the
    // end of the line.
    return line.substr(0, line.find('"'));
  }
  return line.substr(0, line.find(','));
}

double numeric_value(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\n");
  if (i == std::string_view::npos)
    return 0;
  if (text[i] == '&')
    return radix_value(text.substr(i + 1));

  // Only characters checked here reach strtod, which by itself would also accept "inf", "nan" and
  // "0x" forms; "0x10" reads as 0.
  std::string number;
  if (text[i] == '+' || text[i] == '-')
    number.push_back(text[i++]);
  bool digits = false;
  for (; i < text.size() && is_digit(text[i]); ++i, digits = true)
    number.push_back(text[i]);
  if (i < text.size() && text[i] == '.') {
    number.push_back(text[i++]);
    for (; i < text.size() && is_digit(text[i]); ++i, digits = true)
      number.push_back(text[i]);
  }
  // A lone sign or point is not a number.
  if (!digits)
    return 0;
  // An exponent counts only when digits follow its letter (and sign).
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    // The letter is always written as "e", because strtod does not know D: "1D3" is 1000. In "2E+"
    // no digit follows, so the exponent is dropped and the value is 2.
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
      exponent.push_back(text[j++]);
    if (j < text.size() && is_digit(text[j])) {
      for (; j < text.size() && is_digit(text[j]); ++j)
        exponent.push_back(text[j]);
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);  // too large: an infinity of the right sign
}

int round_half_even(double value) {
  const double r = std::nearbyint(value);  // the default rounding mode: halves to even
  // The range is tested after rounding: -32768.5 becomes -32768 and passes, 32767.5 becomes 32768
  // and fails. The negated form makes a NaN fail as well.
  if (!(r >= std::numeric_limits<std::int16_t>::min() &&
        r <= std::numeric_limits<std::int16_t>::max())) {
    throw platform::RuntimeError(platform::error::kOverflow, "value outside the integer range");
  }
  return static_cast<int>(r);
}

}  // namespace tarnwell::console
