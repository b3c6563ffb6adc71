// Number formats: any mask, read by its own scan of the fields, must give for each call its
// literal text unchanged and the field filled to its width (or grown with one "%" in front),
// showing the value rounded to the field's decimals; whole numbers come out exactly. Free format
// must read back as the value. Infinities and NaN must format without a fault.
//
// Input: the mask up to the first line feed, then one value per line as decimal text (one call
// each).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fuzz_check.h"

using tarnwell::console::free_format;
using tarnwell::console::Mask;

namespace {

constexpr std::size_t kMaxCalls = 24;

struct Field {
  std::size_t start = 0;  // where it stands in the mask
  std::size_t end = 0;    // one past it
  int ints = 0;           // positions before the point, separators included
  bool separators = false;
  bool point = false;
  int decimals = 0;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_digits(const std::string& s) {
  for (char c : s) {
    if (!is_digit(c))
      return false;
  }
  return true;
}

// Digits with a comma between groups of three, counted from the right.
std::string grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// The fields of a mask: a field opens at "#" or at a "." before a "#" and runs over "#", one
// ".", and "," before the point.
std::vector<Field> fields_of(std::string_view mask) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (i < mask.size()) {
    const bool opens =
        mask[i] == '#' || (mask[i] == '.' && i + 1 < mask.size() && mask[i + 1] == '#');
    if (!opens) {
      ++i;
      continue;
    }
    Field f;
    f.start = i;
    for (; i < mask.size(); ++i) {
      const char c = mask[i];
      if (c == '#') {
        f.point ? ++f.decimals : ++f.ints;
      } else if (c == ',' && !f.point) {
        ++f.ints;
        f.separators = true;
      } else if (c == '.' && !f.point) {
        f.point = true;
      } else {
        break;
      }
    }
    f.end = i;
    fields.push_back(f);
  }
  return fields;
}

bool whole_below_1e15(double v) {
  return std::fabs(v) < 1e15 && v == std::trunc(v);
}

// The exact field text of a whole number below 10^15.
std::string expected_whole(const Field& f, double v) {
  std::string digits = v == 0 ? "" : std::to_string(std::llabs(static_cast<long long>(v)));
  if (digits.empty() && f.ints > 0)
    digits = "0";
  std::string body = (v < 0 ? "-" : "") + (f.separators ? grouped(digits) : digits);
  const auto ints = static_cast<std::size_t>(f.ints);
  body = body.size() > ints ? "%" + body : std::string(ints - body.size(), ' ') + body;
  if (f.point)
    body += "." + std::string(static_cast<std::size_t>(f.decimals), '0');
  return body;
}

// What any field text must look like for any finite value.
void check_field_text(const Field& f, double v, const std::string& m) {
  const bool overflow = !m.empty() && m[0] == '%';
  std::string rest = overflow ? m.substr(1) : m;
  check(rest.find('%') == std::string::npos);

  std::string frac;
  const std::size_t dot = rest.find('.');
  if (f.point) {
    check(dot != std::string::npos);
    frac = rest.substr(dot + 1);
    rest.resize(dot);
    check(frac.size() == static_cast<std::size_t>(f.decimals) && all_digits(frac));
  } else {
    check(dot == std::string::npos);
  }

  // Blanks on the left only, then the sign, then the digits.
  const std::size_t start = rest.find_first_not_of(' ');
  const std::string body = start == std::string::npos ? "" : rest.substr(start);
  check(overflow ? start == 0 || rest.empty() : rest.size() == static_cast<std::size_t>(f.ints));
  check(overflow == (body.size() > static_cast<std::size_t>(f.ints)));
  const bool negative = !body.empty() && body[0] == '-';
  const std::string number = negative ? body.substr(1) : body;
  std::string digits;
  for (char c : number) {
    if (c != ',')
      digits.push_back(c);
  }
  check(all_digits(digits));
  check(number == (f.separators ? grouped(digits) : digits));
  check(digits.empty() ? f.ints == 0 : digits == "0" || digits[0] != '0');
  check(!digits.empty() || f.ints == 0);

  // The value shown is the value rounded to the field's decimals.
  const std::string shown_text = (digits.empty() ? "0" : digits) + "." + frac;
  const double shown = std::strtod(shown_text.c_str(), nullptr);
  check(!negative || v < 0);
  check(negative || v >= 0 || shown == 0);
  const double tolerance = 0.5 * std::pow(10.0, -f.decimals) + 1e-14 * std::fabs(v) +
                           4 * std::numeric_limits<double>::epsilon() * shown;
  check(std::fabs(shown - std::fabs(v)) <= tolerance);
}

void check_free_format(double v) {
  const std::string text = free_format(v);
  check(text.size() >= 3 && text.back() == ' ');
  if (!std::isfinite(v))
    return;
  check(text[0] == (v < 0 ? '-' : ' '));
  const std::string number = text.substr(1, text.size() - 2);
  // Read back wider than a double: 15 digits of the largest doubles read as more than the
  // largest double.
  const long double back = std::strtold(number.c_str(), nullptr);
  const long double magnitude = std::fabs(v);
  if (whole_below_1e15(v)) {
    check(all_digits(number) && (number == "0" || number[0] != '0'));
    check(back == magnitude);
  } else {
    check(std::fabs(back - magnitude) <=
          1e-14L * magnitude + std::numeric_limits<double>::denorm_min());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string text(input.substr(0, eol));
  std::vector<double> values;
  for (std::size_t at = eol; at != std::string_view::npos && values.size() < kMaxCalls;) {
    const std::size_t next = input.find('\n', at + 1);
    const std::string line(
        input.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    values.push_back(std::strtod(line.c_str(), nullptr));
    at = next;
  }

  const std::vector<Field> fields = fields_of(text);
  Mask mask(text);
  for (std::size_t call = 0; call < values.size(); ++call) {
    const double v = values[call];
    const std::string out = mask.format(v);
    check_free_format(v);
    if (fields.empty()) {
      check(out == text);
      continue;
    }
    // One field per call, in order; after the last one the mask starts again in front.
    const std::size_t i = call % fields.size();
    const Field& f = fields[i];
    const std::size_t from = i == 0 ? 0 : f.start;
    const std::size_t to = i + 1 < fields.size() ? fields[i + 1].start : text.size();
    const std::string before = text.substr(from, f.start - from);
    const std::string after = text.substr(f.end, to - f.end);
    check(out.size() >= before.size() + after.size());
    check(out.compare(0, before.size(), before) == 0);
    check(out.compare(out.size() - after.size(), after.size(), after) == 0);
    const std::string m = out.substr(before.size(), out.size() - before.size() - after.size());
    if (!std::isfinite(v))
      continue;
    if (m.empty() || m[0] != '%')
      check(m.size() == f.end - f.start);
    check_field_text(f, v, m);
    if (whole_below_1e15(v))
      check(m == expected_whole(f, v));
  }
  return 0;
}
