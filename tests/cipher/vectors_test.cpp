// The program's key schedule and every road of its transform against the known answers in
// tests/vectors: codes, loop pointers, seed and table of each keyword, and the first KiB of its
// keystream from a restart, in one call, in chunks, and from offsets inside the stream.
#include <gtest/gtest.h>

#include <vector>

#include "cipher/core.h"
#include "cipher/fast_engine.h"
#include "cipher/known_answers.h"

namespace tarnwell::cipher {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The file is read once, on the first call, and the tests share the result. If reading throws, the
// static stays uninitialised and the next call tries again.
const std::vector<known::Schedule>& all_known() {
  static const std::vector<known::Schedule> all = known::schedules();
  return all;
}

// The other tests loop over these blocks, so an empty list would let them pass without checking
// anything.
TEST(KnownAnswers, FileHoldsCompleteBlocks) {
  ASSERT_GE(all_known().size(), 8u);
  for (const auto& k : all_known()) {
    EXPECT_EQ(k.table.size(), 256u) << k.keyword;
    EXPECT_EQ(k.keystream.size(), 1024u) << k.keyword;
  }
}

TEST(KnownAnswers, Schedule) {
  for (const auto& k : all_known()) {
    SCOPED_TRACE(k.keyword);
    const KeySchedule ks = schedule_for(k.keyword);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ((std::array{ks.kwcode[0], ks.kwcode[1], ks.kwcode[2], ks.kwcode[3]}), k.codes);
    EXPECT_EQ((std::array{ks.loopptr[0], ks.loopptr[1], ks.loopptr[2]}), k.loop_pointers);
    EXPECT_EQ(ks.rndseed, k.seed);
    // Skips entry 0, which the generator never writes; the known tables hold entries 1 to 256.
    EXPECT_EQ(std::vector<int>(ks.rndtab.begin() + 1, ks.rndtab.end()), k.table);
  }
}

// The transform of zeros is the keystream itself.
Bytes keystream_by(void (*road)(const KeySchedule&, CipherState&, std::span<const std::uint8_t>,
                                std::span<std::uint8_t>),
                   const KeySchedule& ks, std::size_t chunk, std::size_t length) {
  Bytes out(length);
  const Bytes zeros(length);
  // One state serves all the chunks, since it carries the position from one call to the next. The
  // restart is asked for once, before the loop; repeated for each chunk, it would give the start
  // of the keystream again and again.
  CipherState cs;
  cs.ctrset = 1;
  for (std::size_t pos = 0; pos < length; pos += chunk) {
    // The last chunk may be short: 1024 bytes in chunks of 240 make four full ones and one of 64.
    const std::size_t n = std::min(chunk, length - pos);
    road(ks, cs, std::span(zeros).subspan(pos, n), std::span(out).subspan(pos, n));
  }
  return out;
}

TEST(KnownAnswers, KeystreamInOneCallAndInChunks) {
  for (const auto& k : all_known()) {
    SCOPED_TRACE(k.keyword);
    const KeySchedule ks = schedule_for(k.keyword);
    const std::size_t n = k.keystream.size();
    // A chunk of n is the single call. Chunks of 240 are one byte longer than the shortest pointer
    // period, 239, so that pointer wraps within each full chunk.
    for (const std::size_t chunk : {n, std::size_t{1}, std::size_t{7}, std::size_t{240}}) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk));
      EXPECT_EQ(keystream_by(transform_reference, ks, chunk, n), k.keystream);
      EXPECT_EQ(keystream_by(transform, ks, chunk, n), k.keystream);
    }
  }
}

TEST(KnownAnswers, KeystreamOnEveryVectorUnit) {
  using detail::VectorUnit;
  // A unit this machine lacks is skipped without a failure, so a pass covers only the units
  // present.
  for (const VectorUnit unit : {VectorUnit::kBaseline, VectorUnit::kAvx2, VectorUnit::kAvx512}) {
    if (!detail::unit_available(unit))
      continue;
    for (const auto& k : all_known()) {
      SCOPED_TRACE(k.keyword + " on unit " + std::to_string(static_cast<int>(unit)));
      const KeySchedule ks = schedule_for(k.keyword);
      Bytes out(k.keystream.size());
      const Bytes zeros(out.size());
      CipherState cs;
      cs.ctrset = 1;
      detail::transform_on(unit, ks, cs, zeros, out);
      EXPECT_EQ(out, k.keystream);
    }
  }
}

TEST(KnownAnswers, KeystreamFromAnOffset) {
  for (const auto& k : all_known()) {
    const KeySchedule ks = schedule_for(k.keyword);
    // The offsets lie around the pointer periods 239, 241 and 251. No state is passed, so the
    // pointers must come from the offset alone; from 1000, the last 24 bytes are compared.
    for (const std::size_t offset : {1u, 238u, 239u, 241u, 251u, 1000u}) {
      SCOPED_TRACE(k.keyword + " from byte " + std::to_string(offset));
      const std::size_t n = k.keystream.size() - offset;
      Bytes out(n);
      transform_at(ks, offset, Bytes(n), out);
      EXPECT_EQ(out, Bytes(k.keystream.begin() + static_cast<long>(offset), k.keystream.end()));
    }
  }
}

}  // namespace
}  // namespace tarnwell::cipher
