/*
 * Checks the conversion between code page 437 and UTF-8: a round trip over all 256 codes, known
 * letters each way, and input that must come back as an empty optional. Control codes have two
 * readings, a screen symbol and a text character, which are checked apart.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace tarnwell::platform {
namespace {

TEST(Cp437, TextRoundTripsThroughUtf8ForEveryCode) {
  std::string all;
  // Code 0 is among them, so the conversions must go by the string's length and not stop at a NUL.
  for (int c = 0; c < 256; ++c)
    all.push_back(static_cast<char>(c));
  const auto back = utf8_to_cp437(cp437_to_utf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(Cp437, ConvertsTheAccentedLetters) {
  EXPECT_EQ(utf8_to_cp437("\xC3\xA4"), std::string("\x84"));  // a umlaut
  EXPECT_EQ(utf8_to_cp437("\xC3\x84"), std::string("\x8E"));  // A umlaut
  EXPECT_EQ(utf8_to_cp437("\xC2\xA3"), std::string("\x9C"));  // pound sign
  EXPECT_EQ(cp437_to_utf8("\x82"), "\xC3\xA9");               // e acute
}

TEST(Cp437, RefusesWhatTheCodePageLacksAndBrokenUtf8) {
  EXPECT_FALSE(utf8_to_cp437("\xE4\xB8\xAD").has_value());  // a CJK character
  EXPECT_FALSE(utf8_to_cp437("\xC3").has_value());          // cut short
  // Two bytes for code point 0, which fits in one; code 0 is legal text, so only its encoding is
  // refused.
  EXPECT_FALSE(utf8_to_cp437("\xC0\x80").has_value());      // overlong
  EXPECT_FALSE(utf8_to_cp437("\xFF").has_value());
}

TEST(Cp437, ScreenSymbolsOfControlCodes) {
  EXPECT_EQ(cp437_screen_symbol(0), U' ');
  EXPECT_EQ(cp437_screen_symbol(1), U'\u263A');
  EXPECT_EQ(cp437_screen_symbol(7), U'\u2022');
  EXPECT_EQ(cp437_screen_symbol(10), U'\u25D9');
  EXPECT_EQ(cp437_screen_symbol(16), U'\u25BA');
  EXPECT_EQ(cp437_screen_symbol(127), U'\u2302');
  EXPECT_EQ(cp437_screen_symbol(176), U'\u2591');
  EXPECT_EQ(cp437_screen_symbol(219), U'\u2588');
  EXPECT_EQ(cp437_text_char(7), U'\a') << "in text, control codes stand for themselves";
}

}  // namespace
}  // namespace tarnwell::platform
