// The stream transform: self-inverse, independent of how the data is cut into chunks, and equal
// to the closed form of the keystream.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "cipher/core.h"
#include "support/bytes.h"

namespace tarnwell::cipher {
namespace {

using testing::Bytes;
using testing::random_bytes;

// Takes the state by reference, so successive calls with the same `cs` continue one stream. It
// goes through transform_reference, which makes the tests built on it independent of the fast
// path.
Bytes run(const KeySchedule& ks, CipherState& cs, const Bytes& in) {
  Bytes out(in.size());
  transform_reference(ks, cs, in, out);
  return out;
}

// `n` bytes of `b` from `pos`.
Bytes slice(const Bytes& b, std::size_t pos, std::size_t n) {
  const auto part = std::span(b).subspan(pos, n);
  return {part.begin(), part.end()};
}

// The fresh state with ctrset at 1 makes the engine load its pointers from the schedule, so the
// result depends on `ks` and `in` alone.
Bytes restart_and_run(const KeySchedule& ks, const Bytes& in) {
  CipherState cs;
  cs.ctrset = 1;
  return run(ks, cs, in);
}

// The j-th keystream byte after a restart, from the closed form.
std::uint8_t keystream_byte(const KeySchedule& ks, long j) {
  // Pointers count from 1, so each is lowered by 1 for the remainder and raised again afterwards.
  // A first pointer of 239 at j = 1 gives (238 + 1) % 239 + 1 = 1, the wrap past the top; entry 0
  // is not read.
  const auto& t = ks.rndtab;
  return t[(ks.loopptr[0] - 1 + j) % 239 + 1] ^ t[(ks.loopptr[1] - 1 + j) % 241 + 1] ^
         t[(ks.loopptr[2] - 1 + j) % 251 + 1];
}

const char* const kKeywords[] = {"A1B2C3D4", "00000000", "EEEFFF00", "EFF1FB07", "F0F1FAFB"};

TEST(Engine, ZerosGiveTheKeystreamOfKeywordZero) {
  // Loop pointers 1, 1, 1 and seed 0: each keystream byte is entry j+1 three times over.
  const Bytes out = restart_and_run(schedule_for("00000000"), Bytes(3, 0));
  // Three equal values combined by XOR give that value back, and zero input lets it through, so
  // these are table entries 1, 2 and 3.
  EXPECT_EQ(out, (Bytes{3, 178, 61}));
}

TEST(Engine, EqualsTheClosedForm) {
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    // After 239 * 241 = 57599 bytes the first two pointers are together back at their start; the
    // extra 17 bytes check the stream beyond that point.
    const Bytes in = random_bytes(239 * 241 + 17, 1);
    const Bytes out = restart_and_run(ks, in);
    for (std::size_t j = 0; j < in.size(); ++j) {
      ASSERT_EQ(out[j], in[j] ^ keystream_byte(ks, static_cast<long>(j))) << kw << " byte " << j;
    }
  }
}

TEST(Engine, UndoesItselfForEveryByteValue) {
  Bytes in(256 * 3);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<std::uint8_t>(i);
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    const Bytes cipher = restart_and_run(ks, in);
    // A transform that changed nothing would pass the round trip below, so the cipher text must
    // first differ from the input.
    EXPECT_NE(cipher, in);
    EXPECT_EQ(restart_and_run(ks, cipher), in) << kw;
  }
}

TEST(Engine, AnyChunkingGivesTheSameOutput) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  const Bytes in = random_bytes(5000, 2);
  const Bytes whole = restart_and_run(ks, in);
  // The sizes include single bytes, one full period of the first pointer, and 4999, which leaves a
  // last piece of one byte.
  for (std::size_t chunk : {1u, 7u, 239u, 512u, 4999u}) {
    CipherState cs;
    // The restart is requested once, outside the loop; requesting it for each piece would begin
    // the keystream anew every time.
    cs.ctrset = 1;
    Bytes out;
    for (std::size_t pos = 0; pos < in.size(); pos += chunk) {
      const Bytes piece = run(ks, cs, slice(in, pos, std::min(chunk, in.size() - pos)));
      out.insert(out.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(out, whole) << "chunks of " << chunk;
  }
}

TEST(Engine, EverySplitPointGivesTheSameOutput) {
  const KeySchedule ks = schedule_for("EEEFFF00");
  const Bytes in = random_bytes(600, 3);
  const Bytes whole = restart_and_run(ks, in);
  // Both ends are included, so one of the two pieces is empty at 0 and at 600. With an empty first
  // piece, the restart is used up before any data arrives.
  for (std::size_t split = 0; split <= in.size(); ++split) {
    CipherState cs;
    cs.ctrset = 1;
    Bytes out = run(ks, cs, slice(in, 0, split));
    const Bytes rest = run(ks, cs, slice(in, split, in.size() - split));
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_EQ(out, whole) << "split at " << split;
  }
}

TEST(Engine, PointersReturnAfterTheirPeriods) {
  const KeySchedule ks = schedule_for("EEEFFF00");  // pointers 239, 240, 5
  CipherState cs;
  cs.ctrset = 1;
  run(ks, cs, Bytes(1));
  EXPECT_EQ(cs.ptr[0], 1) << "a pointer at the top of its range wraps to 1";
  EXPECT_EQ(cs.ptr[1], 241);
  EXPECT_EQ(cs.ptr[2], 6);
  // The calls add up to 239, 241 and 251 bytes since the restart, and each pointer is checked
  // exactly when its own period is complete.
  run(ks, cs, Bytes(238));  // 239 bytes in all
  EXPECT_EQ(cs.ptr[0], ks.loopptr[0]);
  run(ks, cs, Bytes(2));  // 241
  EXPECT_EQ(cs.ptr[1], ks.loopptr[1]);
  run(ks, cs, Bytes(10));  // 251
  EXPECT_EQ(cs.ptr[2], ks.loopptr[2]);
}

TEST(Engine, RestartAndContinuation) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  const Bytes in = random_bytes(100, 4);
  CipherState cs;
  cs.ctrset = 1;
  const Bytes first = run(ks, cs, in);
  // The call clears the restart request itself, which is why the next one continues the stream
  // without further setup.
  EXPECT_EQ(cs.ctrset, 0);
  const Bytes continued = run(ks, cs, in);
  EXPECT_NE(continued, first) << "without a restart the stream goes on";
  cs.ctrset = 1;
  EXPECT_EQ(run(ks, cs, in), first) << "a restart makes the run independent of earlier ones";
}

TEST(Engine, EmptyChunkStillRestarts) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  // The pointers begin with stale values, so the checks show that a call without data still loads
  // those of the schedule.
  CipherState cs{1, {9, 9, 9}};
  run(ks, cs, {});
  EXPECT_EQ(cs.ctrset, 0);
  EXPECT_EQ(cs.ptr[0], ks.loopptr[0]);
  EXPECT_EQ(cs.ptr[1], ks.loopptr[1]);
  EXPECT_EQ(cs.ptr[2], ks.loopptr[2]);
}

TEST(Engine, InitialStateLeavesDataUnchanged) {
  const KeySchedule ks;  // no keyword yet: every entry and pointer 0
  const Bytes in = random_bytes(1000, 5);
  CipherState cs;
  cs.ctrset = 1;
  EXPECT_EQ(run(ks, cs, in), in);
  // The first byte moves the pointer from 0 to 1, and 1000 bytes leave it at 1000 - 4 * 239 = 44.
  EXPECT_EQ(cs.ptr[0], 1000 % 239) << "the pointers go on from 1 after entry 0";
}

TEST(Engine, FastPathEqualsReference) {
  const Bytes in = random_bytes(70000, 6);
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    CipherState ref{1}, fast{1};
    Bytes a(in.size()), b(in.size());
    std::size_t pos = 0, len = 0;
    while (pos < in.size()) {
      // Lengths start at 0 and grow by one per call up to 373, which covers 69751 bytes; the last
      // piece is cut to the remaining 249. The empty first call also tests the restart on both
      // paths.
      const std::size_t n = std::min(in.size() - pos, len++ % 700);
      transform_reference(ks, ref, std::span(in).subspan(pos, n), std::span(a).subspan(pos, n));
      transform(ks, fast, std::span(in).subspan(pos, n), std::span(b).subspan(pos, n));
      pos += n;
    }
    EXPECT_EQ(a, b) << kw;
    EXPECT_EQ(ref.ptr[0], fast.ptr[0]);
    EXPECT_EQ(ref.ptr[1], fast.ptr[1]);
    EXPECT_EQ(ref.ptr[2], fast.ptr[2]);
  }
}

}  // namespace
}  // namespace tarnwell::cipher

namespace tarnwell::cipher {
namespace {

// A span transformed at its offset equals the same span of a transform from the start, on both
// sides of every wrap and a whole keystream period (239 * 241 * 251 bytes) on.
TEST(StreamAtOffset, EqualsTheSameBytesOfAStreamFromTheStart) {
  // The three periods are different primes, so the pointers line up again only after their
  // product, 14457349 bytes.
  constexpr std::uint64_t kPeriod = 239ULL * 241 * 251;
  for (const char* kw : kKeywords) {
    const KeySchedule ks = schedule_for(kw);
    const Bytes in = random_bytes(3000, 2);
    const Bytes whole = restart_and_run(ks, in);
    // The offsets lie around the wraps of the pointers, and 2999 leaves a single byte to
    // transform.
    for (std::uint64_t offset : {0, 1, 238, 239, 240, 250, 251, 1000, 2999}) {
      const std::size_t n = in.size() - offset;
      Bytes part(n);
      transform_at(ks, offset, std::span(in).subspan(offset), part);
      ASSERT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + offset)) << kw << offset;
      Bytes far(n);
      // Five whole periods bring all pointers back to the same places, so the far span must equal
      // the near one.
      transform_at(ks, offset + 5 * kPeriod, std::span(in).subspan(offset), far);
      ASSERT_EQ(far, part) << kw << offset;
    }
  }
}

TEST(StreamAtOffset, StateAtAnOffsetPastFourGigabytes) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  // Cut to 32 bits, this offset would become 12345 and give other pointers, so the test fails if
  // the high part is lost.
  const std::uint64_t offset = (std::uint64_t{1} << 32) + 12345;
  const CipherState cs = state_at(ks, offset);
  EXPECT_EQ(cs.ptr[0], static_cast<int>((ks.loopptr[0] - 1 + offset) % 239) + 1);
  EXPECT_EQ(cs.ptr[1], static_cast<int>((ks.loopptr[1] - 1 + offset) % 241) + 1);
  EXPECT_EQ(cs.ptr[2], static_cast<int>((ks.loopptr[2] - 1 + offset) % 251) + 1);
  // A pending restart would make the next transform replace the computed pointers with those of
  // the schedule.
  EXPECT_EQ(cs.ctrset, 0);
}

}  // namespace
}  // namespace tarnwell::cipher
