// The fast transform against the byte loop: the same output and the same pointers from every
// start position, for every chunk length and cut, in place, from the initial all-zero state, and
// with a table whose laid-out rows no longer match it. Every case runs through transform and
// through each vector unit this machine has, so the baseline build is checked here too.
#include "cipher/fast_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "cipher/core.h"
#include "support/bytes.h"

namespace tarnwell::cipher {
namespace {

using detail::VectorUnit;
using testing::Bytes;
using testing::random_bytes;

// transform as the program calls it, or the fast road on one vector unit.
struct Road {
  const char* name;
  std::optional<VectorUnit> unit;
};

// Keeps the test names that ctest lists short.
void PrintTo(const Road& road, std::ostream* os) {
  *os << road.name;
}

void run_fast(const Road& road, const KeySchedule& ks, CipherState& cs,
              std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (road.unit) {
    detail::transform_on(*road.unit, ks, cs, in, out);
  } else {
    transform(ks, cs, in, out);
  }
}

class FastEngine : public ::testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    if (GetParam().unit && !detail::unit_available(*GetParam().unit)) {
      GTEST_SKIP() << "this machine has no " << GetParam().name;
    }
  }
  const Road& road() const { return GetParam(); }
};

std::string describe(const CipherState& cs) {
  return "from ctrset " + std::to_string(cs.ctrset) + " pointers " + std::to_string(cs.ptr[0]) +
         "," + std::to_string(cs.ptr[1]) + "," + std::to_string(cs.ptr[2]);
}

void expect_same_state(const CipherState& ref, const CipherState& fast, const std::string& what) {
  EXPECT_EQ(fast.ctrset, ref.ctrset) << what;
  EXPECT_EQ(fast.ptr[0], ref.ptr[0]) << what;
  EXPECT_EQ(fast.ptr[1], ref.ptr[1]) << what;
  EXPECT_EQ(fast.ptr[2], ref.ptr[2]) << what;
}

// Runs `in` through both transforms from `start`, cut into the given chunk lengths (cycled until
// the data is used up; at least one of them not 0), and reports the first difference in output or
// pointers. Empty data still makes one call.
void expect_same(const Road& road, const KeySchedule& ks, const CipherState& start, const Bytes& in,
                 const std::vector<std::size_t>& chunks, const std::string& what) {
  CipherState ref = start, fast = start;
  Bytes a(in.size()), b(in.size());
  std::size_t pos = 0;
  for (std::size_t c = 0; pos < in.size() || c == 0; ++c) {
    const std::size_t n = std::min(in.size() - pos, chunks[c % chunks.size()]);
    transform_reference(ks, ref, std::span(in).subspan(pos, n), std::span(a).subspan(pos, n));
    run_fast(road, ks, fast, std::span(in).subspan(pos, n), std::span(b).subspan(pos, n));
    pos += n;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(b[i], a[i]) << what << ": first difference at byte " << i;
  }
  expect_same_state(ref, fast, what);
}

constexpr std::size_t kLargeCallTestLength = detail::kLargeCall + 1000;

const char* const kKeywords[] = {"A1B2C3D4", "00000000", "EEEFFF00", "F0F1FAFB"};

TEST_P(FastEngine, EveryFirstPointerWithEdgeAndMiddlePositionsOfTheOthers) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  // Long enough to cross a span boundary and to wrap every pointer several times.
  const Bytes in = random_bytes(kStreamSpan + 300, 1);
  for (int p1 = 1; p1 <= kPeriod1; ++p1) {
    for (int p2 : {1, 2, 120, 240, 241}) {
      for (int p3 : {1, 125, 250, 251}) {
        const CipherState start{0, {p1, p2, p3}};
        expect_same(road(), ks, start, in, {in.size()}, describe(start));
        if (HasFatalFailure())
          return;
      }
    }
  }
}

TEST_P(FastEngine, RandomStartPositions) {
  std::mt19937 gen(2);
  const Bytes in = random_bytes(3000, 3);
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    for (int k = 0; k < 300; ++k) {
      const CipherState start{
          0,
          {static_cast<int>(gen() % kPeriod1) + 1, static_cast<int>(gen() % kPeriod2) + 1,
           static_cast<int>(gen() % kPeriod3) + 1}};
      expect_same(road(), ks, start, in, {gen() % 1500 + 1},
                  std::string(kw) + " " + describe(start));
      if (HasFatalFailure())
        return;
    }
  }
}

TEST_P(FastEngine, EveryChunkLength) {
  // Every length up to past two spans, each as a single call after a restart and as the second
  // call of a stream, so that the tail of the vector loop starts at every alignment.
  const Bytes in = random_bytes(2 * kStreamSpan + 70, 4);
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    for (std::size_t n = 0; n <= in.size(); ++n) {
      const Bytes part(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
      expect_same(road(), ks, CipherState{1}, part, {n},
                  std::string(kw) + " length " + std::to_string(n));
      expect_same(road(), ks, CipherState{1}, part, {13, n},
                  std::string(kw) + " 13 then " + std::to_string(n));
      if (HasFatalFailure())
        return;
    }
  }
}

TEST_P(FastEngine, LongStreamsInChunksOfEverySize) {
  const Bytes in = random_bytes(6 << 20, 5);
  const std::vector<std::vector<std::size_t>> cuts = {
      {in.size()}, {512},
      {1},         {kStreamSpan - 1, kStreamSpan, kStreamSpan + 1},
      {1 << 20},   {0, 31, 0, 33, 4096, 239 * 241}};
  for (const char* kw : {"A1B2C3D4", "EEEFFF00"}) {
    const KeySchedule ks = schedule_for(kw);
    for (const auto& cut : cuts) {
      expect_same(road(), ks, CipherState{1}, in, cut,
                  std::string(kw) + " first cut " + std::to_string(cut.front()));
    }
  }
  // Random cuts, most of them short, some long.
  std::mt19937 gen(6);
  std::vector<std::size_t> random_cut;
  random_cut.reserve(4000);
  for (int k = 0; k < 4000; ++k) {
    random_cut.push_back(k % 10 == 0 ? gen() % 100000 : gen() % 700);
  }
  expect_same(road(), schedule_for("F0F1FAFB"), CipherState{1}, in, random_cut, "random cuts");
}

TEST_P(FastEngine, OneCallOfManyMebibytes) {
  // Past the length from which transform switches builds, from a start that is not aligned.
  const Bytes in = random_bytes(kLargeCallTestLength + 3, 11);
  const Bytes part(in.begin() + 3, in.end());
  expect_same(road(), schedule_for("EEEFFF00"), CipherState{0, {100, 200, 17}}, part, {part.size()},
              "one call");
}

TEST_P(FastEngine, InPlace) {
  const Bytes in = random_bytes(100000, 7);
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{512}, std::size_t{5000}, in.size()}) {
      CipherState ref{1}, fast{1};
      Bytes expected(in.size()), buffer = in;
      for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
        const std::size_t n = std::min(chunk, in.size() - pos);
        transform_reference(ks, ref, std::span(in).subspan(pos, n),
                            std::span(expected).subspan(pos, n));
        const auto piece = std::span(buffer).subspan(pos, n);
        run_fast(road(), ks, fast, piece, piece);
      }
      EXPECT_EQ(buffer, expected) << kw << " chunks of " << chunk;
      expect_same_state(ref, fast, kw);
    }
  }
}

TEST_P(FastEngine, InitialAllZeroState) {
  const KeySchedule ks;  // no keyword yet: the first byte reads entry 0, then the pointers go on
  const Bytes in = random_bytes(5000, 8);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{512}, in.size()}) {
    expect_same(road(), ks, CipherState{1}, in, {chunk}, "chunks of " + std::to_string(chunk));
  }
  CipherState cs{1};
  Bytes out(in.size());
  run_fast(road(), ks, cs, in, out);
  EXPECT_EQ(out, in);
}

TEST_P(FastEngine, PointersOutsideTheirRangeTakeOneByteStep) {
  // Entry 0 given a value of its own, so that reading it shows; pointers at 0 (the initial state
  // with a table in force) and just above their periods, alone and together.
  KeySchedule ks = schedule_for("A1B2C3D4");
  ks.rndtab[0] = 0x5A;
  const Bytes in = random_bytes(2000, 9);
  const CipherState starts[] = {{0, {0, 0, 0}},    {0, {0, 17, 33}}, {0, {5, 0, 251}},
                                {0, {239, 1, 0}},  {0, {240, 7, 9}}, {0, {3, 242, 252}},
                                {0, {0, 241, 256}}};
  for (const CipherState& start : starts) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{700}, in.size()}) {
      expect_same(road(), ks, start, in, {chunk},
                  describe(start) + " chunks of " + std::to_string(chunk));
    }
  }
}

TEST_P(FastEngine, TableChangedWithoutItsRows) {
  // A table refilled in place keeps the rows of the old one; the transform must not use them.
  KeySchedule ks = schedule_for("A1B2C3D4");
  fill_table(77, ks.rndtab);
  const Bytes in = random_bytes(20000, 10);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{512}, in.size()}) {
    expect_same(road(), ks, CipherState{1}, in, {chunk}, "chunks of " + std::to_string(chunk));
  }
  ks.rndtab[251] ^= 1;  // the last entry the pointers read
  expect_same(road(), ks, CipherState{1}, in, {in.size()}, "last entry changed");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, FastEngine,
    ::testing::Values(Road{"transform", std::nullopt}, Road{"baseline", VectorUnit::kBaseline},
                      Road{"AVX2", VectorUnit::kAvx2}, Road{"AVX512", VectorUnit::kAvx512}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwell::cipher
