// The key schedule and the generator: a keyword must give the same table on every machine, or
// files enciphered elsewhere cannot be deciphered here.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/core.h"

namespace tarnwell::cipher {
namespace {

// The generator exactly as its steps read, in single precision with INT, FIX and MOD.
std::array<std::uint8_t, 257> table_by_float_steps(int seed) {
  std::array<std::uint8_t, 257> tab{};
  float rndval = static_cast<float>(seed);
  for (int idx = 1; idx <= 256; ++idx) {
    // Each step starts from the entry just produced, so the whole table follows from the seed. The
    // largest value reached is 32771 + 997 * 255 = 287006, which a float holds exactly, so no
    // rounding enters.
    rndval = 32771.0f + 997.0f * rndval;
    // Takes off whole multiples of 32768. After the entry 3, 32771 + 2991 = 35762 leaves 2994, and
    // 2994 mod 256 gives 178, the second entry for seed 0.
    rndval = rndval - 32768.0f * std::floor(rndval / 32768.0f);
    rndval = std::fmod(std::trunc(rndval), 256.0f);
    tab[idx] = static_cast<std::uint8_t>(std::lrint(rndval));
  }
  return tab;
}

// A seed is the value of one hex pair, so 0 to 255 covers them all. Both arrays start zeroed,
// which lets the comparison include the unused entry 0.
TEST(Generator, MatchesTheSinglePrecisionStepsForEverySeed) {
  for (int seed = 0; seed < 256; ++seed) {
    std::array<std::uint8_t, 257> tab{};
    fill_table(seed, tab);
    EXPECT_EQ(tab, table_by_float_steps(seed)) << "seed " << seed;
  }
}

TEST(Generator, FirstEntriesOfSeedZero) {
  std::array<std::uint8_t, 257> tab{};
  fill_table(0, tab);
  EXPECT_EQ(tab[0], 0);  // never written
  EXPECT_EQ(tab[1], 3);
  EXPECT_EQ(tab[2], 178);
  EXPECT_EQ(tab[3], 61);
}

// The step modulo 256 is 229 * x + 3, which runs through all 256 values before it repeats; the
// 256th step therefore lands on the seed again.
TEST(Generator, EveryTableIsAPermutationEndingInItsSeed) {
  for (int seed = 0; seed < 256; ++seed) {
    std::array<std::uint8_t, 257> tab{};
    fill_table(seed, tab);
    // Entry 0 is left out because its constant zero would hide a table that lacked the value 0.
    const std::set<int> values(tab.begin() + 1, tab.end());
    EXPECT_EQ(values.size(), 256u) << "seed " << seed;
    EXPECT_EQ(tab[256], seed);
  }
}

TEST(Generator, AllTablesAreRotationsOfOneCycle) {
  // The successor of each value in the table of seed 0 is the same in every table.
  std::array<std::uint8_t, 257> base{};
  fill_table(0, base);
  std::array<int, 256> next{};
  // For i = 256 the index i % 256 + 1 is 1, which closes the cycle: the successor of the last
  // entry is the first.
  for (int i = 1; i <= 256; ++i)
    next[base[i]] = base[i % 256 + 1];
  for (int seed = 0; seed < 256; ++seed) {
    std::array<std::uint8_t, 257> tab{};
    fill_table(seed, tab);
    EXPECT_EQ(tab[1], next[seed]) << "the table begins with the successor of its seed";
    // Stops at 255, since the step from entry 256 back to entry 1 is the check above: entry 256 is
    // the seed.
    for (int i = 1; i < 256; ++i)
      ASSERT_EQ(tab[i + 1], next[tab[i]]) << "seed " << seed;
  }
}

TEST(Generator, ListsEachEntryAsItIsProduced) {
  std::vector<std::pair<int, int>> listed;
  std::array<std::uint8_t, 257> tab{};
  // The callback gets the 1-based table index, so the pair for entry i sits at listed[i - 1].
  fill_table(7, tab, [&](int index, int value) { listed.emplace_back(index, value); });
  ASSERT_EQ(listed.size(), 256u);
  for (int i = 1; i <= 256; ++i) {
    EXPECT_EQ(listed[i - 1], std::make_pair(i, static_cast<int>(tab[i])));
  }
}

// Reading stops at the first character that is not a hex digit: "9G" gives 9 and "G1" gives 0,
// while "aB" gives 10 * 16 + 11 = 171.
TEST(HexPair, ReadsLikeAnAmpersandHNumber) {
  struct Case {
    char a, b;
    int value;
  };
  const Case cases[] = {
      {'0', '0', 0},   {'F', 'F', 255}, {'f', 'f', 255}, {'a', 'B', 171}, {'9', 'G', 9},
      {'C', ' ', 12},  {'G', '1', 0},   {' ', '5', 0},   {'-', '1', 0},   {'1', '-', 1},
      {'E', 'E', 238}, {'E', 'F', 239}, {'Z', 'Z', 0},   {'0', 'x', 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_pair_value(c.a, c.b), c.value) << c.a << c.b;
  }
}

// Each pointer is its code modulo 239, 241 or 251, plus 1, so it stays within 1 and its period. In
// F0F1FAFB the first code is 240, and 240 mod 239 + 1 = 2.
TEST(KeySchedule, KeywordsGiveTheirCodesPointersAndSeed) {
  struct Case {
    const char* keyword;
    int codes[4];
    int loop[3];
  };
  const Case cases[] = {
      {"A1B2C3D4", {161, 178, 195, 212}, {162, 179, 196}},
      {"a1b2c3d4", {161, 178, 195, 212}, {162, 179, 196}},
      {"A1B2C3D4FFFF", {161, 178, 195, 212}, {162, 179, 196}},  // only 8 characters count
      {"00000000", {0, 0, 0, 0}, {1, 1, 1}},
      {"EEEFFF00", {238, 239, 255, 0}, {239, 240, 5}},  // 238 gives the largest pointer
      {"EFF1FB07", {239, 241, 251, 7}, {1, 1, 1}},      // each period wraps to 1
      {"F0F1FAFB", {240, 241, 250, 251}, {2, 1, 251}},
      {"G1 2Z3F4", {0, 0, 0, 244}, {1, 1, 1}},  // a non-hex first character gives 0
      {"1G2 3Z4Q", {1, 2, 3, 4}, {2, 3, 4}},    // a hex digit then a non-hex one: that digit
  };
  for (const auto& c : cases) {
    const KeySchedule ks = schedule_for(c.keyword);
    EXPECT_EQ(ks.kwcode[0], c.codes[0]) << c.keyword;
    EXPECT_EQ(ks.kwcode[1], c.codes[1]) << c.keyword;
    EXPECT_EQ(ks.kwcode[2], c.codes[2]) << c.keyword;
    EXPECT_EQ(ks.kwcode[3], c.codes[3]) << c.keyword;
    EXPECT_EQ(ks.rndseed, c.codes[3]) << c.keyword;
    EXPECT_EQ(ks.loopptr[0], c.loop[0]) << c.keyword;
    EXPECT_EQ(ks.loopptr[1], c.loop[1]) << c.keyword;
    EXPECT_EQ(ks.loopptr[2], c.loop[2]) << c.keyword;
    // The table depends on the fourth code alone; the first three only set the pointers.
    std::array<std::uint8_t, 257> tab{};
    fill_table(c.codes[3], tab);
    EXPECT_EQ(ks.rndtab, tab) << c.keyword;
  }
}

// The letters keep their case here, although the codes are the same for either case.
TEST(KeySchedule, KeepsThePairsAsTyped) {
  const KeySchedule ks = schedule_for("a1B2c3D4");
  EXPECT_EQ(ks.kwhex[0], "&Ha1");
  EXPECT_EQ(ks.kwhex[1], "&HB2");
  EXPECT_EQ(ks.kwhex[2], "&Hc3");
  EXPECT_EQ(ks.kwhex[3], "&HD4");
}

TEST(KeySchedule, NeedsEightCharacters) {
  EXPECT_FALSE(keyword_long_enough(""));
  EXPECT_FALSE(keyword_long_enough("A1B2C3D"));
  EXPECT_TRUE(keyword_long_enough("A1B2C3D4"));
  EXPECT_TRUE(keyword_long_enough("A1B2C3D4E"));
}

TEST(KeySchedule, StartsAllZero) {
  const KeySchedule ks;
  EXPECT_EQ(ks.loopptr[0] + ks.loopptr[1] + ks.loopptr[2] + ks.rndseed, 0);
  for (auto v : ks.rndtab)
    EXPECT_EQ(v, 0);
  EXPECT_TRUE(ks.kwhex[0].empty());
}

// The wipe leaves nothing of the keyword: the pairs' strings are cleared over their whole
// buffers, not only their length, and every number goes back to zero.
TEST(KeySchedule, WipeLeavesNoByteOfTheKeyword) {
  KeySchedule ks = schedule_for("A1B2C3D4");
  ks.kwhex[0].resize(1);  // the pair's other characters still in the buffer
  wipe(ks);
  for (const std::string& hex : ks.kwhex) {
    EXPECT_TRUE(hex.empty());
    const std::string_view buffer(hex.data(), hex.capacity() + 1);
    EXPECT_EQ(buffer.find_first_not_of('\0'), std::string_view::npos);
  }
  const KeySchedule zero;
  EXPECT_EQ(ks.kwcode, zero.kwcode);
  EXPECT_EQ(ks.loopptr, zero.loopptr);
  EXPECT_EQ(ks.rndseed, 0);
  EXPECT_EQ(ks.rndtab, zero.rndtab);
  EXPECT_EQ(ks.tables.row1, zero.tables.row1);
  EXPECT_EQ(ks.tables.row2, zero.tables.row2);
  EXPECT_EQ(ks.tables.row3, zero.tables.row3);
}

}  // namespace
}  // namespace tarnwell::cipher
