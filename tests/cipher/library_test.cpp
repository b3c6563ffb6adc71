// The installed interface, tarnwell/tarnwell.h, as another program uses it: a key from a
// keyword, and the stream at any offset, checked against the closed form of the keystream.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "cipher/core.h"
#include "tarnwell/tarnwell.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keystream byte number n of the keyword's stream, from the schedule's loop pointers.
std::uint8_t keystream_byte(const tarnwell::cipher::KeySchedule& ks, std::uint64_t n) {
  const auto& t = ks.rndtab;
  return t[(ks.loopptr[0] - 1 + n) % 239 + 1] ^ t[(ks.loopptr[1] - 1 + n) % 241 + 1] ^
         t[(ks.loopptr[2] - 1 + n) % 251 + 1];
}

Bytes sample(std::size_t n) {
  Bytes data(n);
  std::iota(data.begin(), data.end(), std::uint8_t{7});
  return data;
}

struct Piece {
  std::uint64_t offset;
  std::size_t length;
};

// Pieces at the starts, the wraps of each pointer and of the whole keystream, and far out.
class LibraryPieces : public testing::TestWithParam<Piece> {};

TEST_P(LibraryPieces, EachByteIsCombinedWithTheKeystreamAtItsOffset) {
  const Piece piece = GetParam();
  const tarnwell::Key key("3F9A0C7E");
  const auto ks = tarnwell::cipher::schedule_for("3F9A0C7E");
  const Bytes clear = sample(piece.length);
  Bytes out(clear.size());
  tarnwell::transform(key, piece.offset, clear, out);
  for (std::size_t i = 0; i < clear.size(); ++i)
    ASSERT_EQ(out[i], clear[i] ^ keystream_byte(ks, piece.offset + i)) << "byte " << i;

  tarnwell::transform(key, piece.offset, out);  // in place, back again
  EXPECT_EQ(out, clear);
}

INSTANTIATE_TEST_SUITE_P(Offsets, LibraryPieces,
                         testing::Values(Piece{0, 0}, Piece{0, 1}, Piece{0, 5000}, Piece{238, 3},
                                         Piece{240, 3}, Piece{250, 3},
                                         Piece{239ull * 241 * 251 - 2, 4},
                                         Piece{(1ull << 40) + 17, 3000}),
                         [](const testing::TestParamInfo<Piece>& info) {
                           return "offset_" + std::to_string(info.param.offset) + "_length_" +
                                  std::to_string(info.param.length);
                         });

TEST(Library, ShortKeywordsAreRefused) {
  for (const char* keyword : {"", "A1B2C3D", "1234567"})
    EXPECT_THROW(tarnwell::Key{keyword}, std::invalid_argument) << keyword;
}

// Characters, not bytes: each one beyond ASCII is one character that is no hex digit, whatever
// its code and however many bytes it takes in UTF-8.
TEST(Library, AKeywordIsCountedInCharacters) {
  struct Case {
    const char* keyword;
    const char* alike;  // the same characters, each beyond ASCII as another non-hex one
  };
  for (const Case& c : {Case{"1\xc3\xa4"
                             "A2B3C4",
                             "1zA2B3C4"},
                        Case{"\xe4\xb8\xad\xf0\x9f\x98\x80"
                             "A1B2C3",
                             "..A1B2C3"},
                        Case{"A1B2C3\xff"
                             "4",
                             "A1B2C3-4"}}) {
    EXPECT_EQ(tarnwell::Key(c.keyword).table(), tarnwell::Key(c.alike).table()) << c.alike;
    const Bytes clear = sample(700);
    Bytes a(clear.size()), b(clear.size());
    tarnwell::transform(tarnwell::Key(c.keyword), 0, clear, a);
    tarnwell::transform(tarnwell::Key(c.alike), 0, clear, b);
    EXPECT_EQ(a, b) << c.alike;
  }
  // Seven characters in thirteen bytes.
  EXPECT_THROW(tarnwell::Key{"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc"
                             "1"},
               std::invalid_argument);
}

TEST(Library, OnlyTheFirstEightCharactersCount) {
  const tarnwell::Key eight("A1B2C3D4");
  const tarnwell::Key longer("A1B2C3D4 and more");
  const Bytes clear = sample(600);
  Bytes a(clear.size()), b(clear.size());
  tarnwell::transform(eight, 3, clear, a);
  tarnwell::transform(longer, 3, clear, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(eight.table(), longer.table());
}

TEST(Library, TheTableIsAPermutation) {
  auto table = tarnwell::Key("00FF1234").table();
  std::sort(table.begin(), table.end());
  for (int v = 0; v < 256; ++v)
    ASSERT_EQ(table[v], v);
}

TEST(Library, SpansOfDifferentSizesAreRefused) {
  const tarnwell::Key key("A1B2C3D4");
  Bytes in(10), out(9);
  EXPECT_THROW(tarnwell::transform(key, 0, in, out), std::invalid_argument);
}

TEST(Library, CopiesOutliveTheirOriginalAndAMovedFromKeyIsRefused) {
  const Bytes clear = sample(300);
  Bytes expected(clear.size()), got(clear.size());
  tarnwell::Key moved_from("5C3E9A71");
  tarnwell::transform(moved_from, 11, clear, expected);

  auto original = std::make_unique<tarnwell::Key>("5C3E9A71");
  tarnwell::Key copy(*original);
  tarnwell::Key assigned("00000000");
  assigned = *original;
  original.reset();
  for (const tarnwell::Key* key : {&copy, &assigned}) {
    tarnwell::transform(*key, 11, clear, got);
    EXPECT_EQ(got, expected);
  }

  const tarnwell::Key taker(std::move(moved_from));
  tarnwell::transform(taker, 11, clear, got);
  EXPECT_EQ(got, expected);
  // A moved-from key refuses to work: that is what this looks at.
  EXPECT_THROW(tarnwell::transform(moved_from, 0, clear, got),  // NOLINT(bugprone-use-after-move)
               std::logic_error);
}

}  // namespace
