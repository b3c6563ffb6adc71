// Numbers in free format and through a mask, and the text helpers every layout uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell::console {

// Number formats.

// Free format: a sign position (blank or "-"), the digits, one trailing blank. Whole numbers
// below 10^15 in magnitude are shown with all their digits; anything else with up to 15
// significant digits.
std::string free_format(double value);

// A number through a mask. A mask with several fields is used one field per call, in order;
// after the last field the next call starts again at the front. A field is a run of "#" with
// at most one "." and, before the point, "," (thousands separators, one position each).
class Mask {
 public:
  explicit Mask(std::string text);
  // The literal text before the next field, the field filled with `value`, and the literal
  // text after it up to the following field or the end of the mask. A mask without a field
  // gives its text unchanged.
  std::string format(double value);

 private:
  std::string text_;
  std::size_t pos_ = 0;  // 0, or the start of the field the next call fills
};

// Text helpers.
std::string blanks(int n);                           // n blanks; n < 0 is error 5
std::string repeated(int n, std::string_view text);  // n copies of text[0]; n < 0 or "" is error 5

}  // namespace tarnwell::console
