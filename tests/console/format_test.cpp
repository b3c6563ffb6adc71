// Free format, masks, and the record count's reading of a typed line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/runtime_error.h"

namespace tarnwell::console {
namespace {

// Table-driven checks of how numbers become text and how typed text becomes a number. free_format
// needs nothing but the value, while a Mask object keeps its place between calls and hands out its
// fields in turn. The way back is a chain: first_field cuts the typed line, numeric_value reads
// the piece as a double, and round_half_even turns that into a 16-bit integer. Each link is tested
// alone and then all three together. Refusals are checked by runtime error number, 5 for a bad
// argument and 6 for overflow.
TEST(FreeFormat, SignPositionDigitsTrailingBlank) {
  struct Case {
    double value;
    const char* text;
  };
  // Negative zero must print like plain zero, without a minus, and a 15-digit value stays in plain
  // digits rather than turning to an exponent.
  for (const Case c :
       {Case{0, " 0 "}, Case{7, " 7 "}, Case{10, " 10 "}, Case{-3, "-3 "}, Case{-0.0, " 0 "},
        Case{255, " 255 "}, Case{9999999, " 9999999 "}, Case{4120, " 4120 "},
        Case{123456789012345, " 123456789012345 "}, Case{-32768, "-32768 "}}) {
    EXPECT_EQ(free_format(c.value), c.text) << c.value;
  }
}

struct MaskCase {
  const char* mask;
  double value;
  // Expected output; a leading % marks a value too wide for its field, which is then written in
  // full instead of being cut.
  const char* text;
};

// Keeps the test names that ctest lists short.
void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << '"' << c.mask << '"';
}

class SingleField : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SingleField, Formats) {
  // A fresh Mask for each case, since a used one remembers which field comes next.
  Mask mask(GetParam().mask);
  EXPECT_EQ(mask.format(GetParam().value), GetParam().text);
}

// Halves round away from zero here (2.5 gives 3, -2.5 gives -3), unlike round_half_even further
// down. Width is judged after rounding: 99.5 in "##" becomes 100, three digits for two positions,
// hence "%100". A minus sign uses up a position, so -12 overflows "##", but a value that rounds to
// zero loses its sign, as -0.001 does.
INSTANTIATE_TEST_SUITE_P(
    Mask, SingleField,
    ::testing::Values(
        MaskCase{"###", 5, "  5"}, MaskCase{"###", 255, "255"}, MaskCase{"###", 0, "  0"},
        MaskCase{"##.###", 12.3456, "12.346"}, MaskCase{"##.###", 0.5, " 0.500"},
        MaskCase{"##.###", 1.0005, " 1.001"}, MaskCase{"##.###", 9.9996, "10.000"},
        MaskCase{"##.###", 99.9996, "%100.000"}, MaskCase{"##.###", 0, " 0.000"},
        MaskCase{"##", 2.5, " 3"}, MaskCase{"##", 3.5, " 4"}, MaskCase{"##", 0.5, " 1"},
        MaskCase{"##", 0.4, " 0"}, MaskCase{"##", 123, "%123"}, MaskCase{"##", 99, "99"},
        MaskCase{"##", 99.5, "%100"},
        // The sign takes a position directly left of the first digit.
        MaskCase{"###", -5, " -5"}, MaskCase{"##", -5, "-5"}, MaskCase{"##", -12, "%-12"},
        MaskCase{"##", -2.5, "-3"}, MaskCase{"##.###", -0.5, "-0.500"},
        MaskCase{"##.##", -0.001, " 0.00"},
        // Thousands separators take positions too.
        MaskCase{"##,###,###,###", 1234567, "     1,234,567"},
        MaskCase{"##,###,###,###", 99999999999, "99,999,999,999"},
        MaskCase{"##,###,###,###", 999, "           999"},
        MaskCase{"##,###,###,###", 1000, "         1,000"},
        MaskCase{"####,###", 999999, " 999,999"}, MaskCase{"####,###", 1000000, "%1,000,000"},
        MaskCase{"####,###", -999999, "-999,999"},
        // A field without positions before the point.
        MaskCase{".##", 0.5, ".50"}, MaskCase{".##", 1.5, "%1.50"},
        // Literal text on both sides.
        MaskCase{"Rec No ## Clear Text", 9, "Rec No  9 Clear Text"},
        MaskCase{"Rec No ## Clear Text", 10, "Rec No 10 Clear Text"},
        MaskCase{"##.### seconds", 3.14159, " 3.142 seconds"}, MaskCase{"### ", 42, " 42 "},
        MaskCase{"    Characters per second  ####,###", 12345,
                 "    Characters per second    12,345"},
        MaskCase{"                         Processing ##,###,###,### bytes", 1536,
                 "                         Processing          1,536 bytes"},
        MaskCase{"no field here", 5, "no field here"}));

TEST(Mask, SeveralFieldsOneCallEachThenFromTheFront) {
  Mask mask("           Hex - Dec       ###    ###    ###    ###");
  // Each call brings the literal text up to the next field with it.
  const std::vector<std::string> expected = {"           Hex - Dec        18    ", "255    ",
                                             "  0    ", " 52"};
  const double values[] = {18, 255, 0, 52};
  // The second round shows that the fifth call starts again at the first field, leading text
  // included.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(mask.format(values[i]), expected[i]) << i;
  }
}

TEST(Mask, LiteralAfterTheLastFieldComesWithIt) {
  Mask mask("    Total time ## hours ## minutes ");
  EXPECT_EQ(mask.format(1), "    Total time  1 hours ");
  EXPECT_EQ(mask.format(5), " 5 minutes ");
  EXPECT_EQ(mask.format(12), "    Total time 12 hours ");
}

TEST(Mask, ProgramMasksFillTheirPositions) {
  Mask loop("           Loop Pointers   ###    ###    ###");
  std::string joined;
  // The blanks between the numbers come from the mask, so plain joining gives the finished line.
  for (int v : {239, 241, 251})
    joined += loop.format(v);
  EXPECT_EQ(joined, "           Loop Pointers   239    241    251");

  Mask total("    Total characters ##,###,###,###    ");
  // 12,345,678,901 takes 14 characters, exactly the 14 positions of the field, and is too large
  // for a 32-bit integer.
  EXPECT_EQ(total.format(12345678901), "    Total characters 12,345,678,901    ");
}

TEST(TextHelpers, BlanksAndRepeatedCharacter) {
  EXPECT_EQ(blanks(0), "");
  EXPECT_EQ(blanks(3), "   ");
  // Only the first character of the string is repeated.
  EXPECT_EQ(repeated(4, "xyz"), "xxxx");
  EXPECT_EQ(repeated(0, "x"), "");
  // A NUL is a valid character to repeat. The string is built with a length because the literal
  // "\0" would convert to an empty string, which is an error.
  EXPECT_EQ(repeated(2, std::string(1, '\0')), std::string(2, '\0'));
}

TEST(TextHelpers, BadArgumentsAreError5) {
  const std::vector<std::function<void()>> calls = {
      [] { blanks(-1); },
      [] { repeated(-1, "a"); },
      [] { repeated(3, ""); },
      [] { repeated(0, ""); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_RUNTIME_ERROR(calls[i](), platform::error::kIllegalFunctionCall) << "call " << i;
}

TEST(RecordCount, FirstField) {
  struct Case {
    const char* line;
    const char* field;
  };
  // Quotes protect a comma and are dropped from the result; a quote that is never closed runs to
  // the end of the line.
  for (const Case c :
       {Case{"2,7", "2"}, Case{"  7", "7"}, Case{"", ""}, Case{"   ", ""}, Case{"abc", "abc"},
        Case{"\"3,5\",9", "3,5"}, Case{"  \"4", "4"}, Case{",5", ""}, Case{"10.5", "10.5"}}) {
    EXPECT_EQ(first_field(c.line), c.field) << c.line;
  }
}

TEST(RecordCount, NumericValue) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that does not fit, so "3e+" is 3 and "abc" is 0. A bare &
  // means octal: &17 is 1*8+7 = 15. Hex up to four digits is read as a signed 16-bit value, making
  // &HFFFF -1, while &H10000 is 65536.
  for (const Case c :
       {Case{"0", 0},           Case{"11", 11},     Case{"abc", 0},  Case{"", 0},
        Case{"3.5", 3.5},       Case{"10.5", 10.5}, Case{" 7", 7},   Case{"\t 7", 7},
        Case{"&HA", 10},        Case{"&ha", 10},    Case{"&H", 0},   Case{"&HFFFF", -1},
        Case{"&H10000", 65536}, Case{"&O17", 15},   Case{"&17", 15}, Case{"-4", -4},
        Case{"+4", 4},          Case{".5", 0.5},    Case{"5.", 5},   Case{"1e1", 10},
        Case{"1D2", 100},       Case{"2E-1", 0.2},  Case{"3e", 3},   Case{"3e+", 3},
        Case{"7x", 7},          Case{"- 3", 0},     Case{"-", 0},    Case{".", 0},
        Case{"1 2", 1}}) {
    EXPECT_DOUBLE_EQ(numeric_value(c.text), c.value) << c.text;
  }
}

TEST(RecordCount, RoundHalfEven) {
  struct Case {
    double value;
    int result;
  };
  // Only exact ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, but 2.5001 gives 3.
  for (const Case c :
       {Case{3.5, 4}, Case{10.5, 10}, Case{2.5, 2}, Case{0.5, 0}, Case{-0.5, 0}, Case{-1.5, -2},
        Case{2.4999, 2}, Case{2.5001, 3}, Case{7, 7}, Case{32767.4, 32767}, Case{-32768, -32768}}) {
    EXPECT_EQ(round_half_even(c.value), c.result) << c.value;
  }
}

TEST(RecordCount, OutOfIntegerRangeIsOverflow) {
  for (double v : {32767.5, -32768.6, 1e10})
    EXPECT_RUNTIME_ERROR(round_half_even(v), platform::error::kOverflow) << v;
  // Too large to read: an infinity, which overflows once stored.
  for (const char* text : {"1e400", "-1e400", "&H100000000", "&O77777777777777777"}) {
    const double value = numeric_value(text);
    EXPECT_TRUE(std::isinf(value)) << text;
    EXPECT_RUNTIME_ERROR(round_half_even(value), platform::error::kOverflow) << text;
  }
  EXPECT_LT(numeric_value("-1e400"), 0);
}

TEST(RecordCount, TypedLinesToCounts) {
  // The whole reading of the record-count prompt: first field, value, rounding.
  struct Case {
    const char* typed;
    int count;
  };
  // "10.5" ends as 10 and "3.5" as 4, both by the even rule; "2,7" gives 2 because the comma ends
  // the field before any number is read.
  for (const Case c :
       {Case{"0", 0}, Case{"11", 11}, Case{"abc", 0}, Case{"", 0}, Case{"3.5", 4}, Case{"10.5", 10},
        Case{" 7", 7}, Case{"&HA", 10}, Case{"2,7", 2}, Case{"\"6\"", 6}}) {
    EXPECT_EQ(round_half_even(numeric_value(first_field(c.typed))), c.count) << c.typed;
  }
}

}  // namespace
}  // namespace tarnwell::console
