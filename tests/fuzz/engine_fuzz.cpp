// The fast stream transform against the byte loop: for any keyword (or none), any run of chunk
// lengths, restarts between chunks, in place or into another buffer at any offset, a table entry
// changed between chunks, and on each vector unit the machine has, both must give the same bytes
// and leave the same pointers. The fast engine must write nothing but its output, leave its input
// alone when writing elsewhere, and give the input back when run again from the same state.
//
// Input: a flags byte (1: no keyword, the all-zero schedule; 2: restart before the first
// chunk), 8 keyword bytes, then chunks of 4 bytes each: an op byte, the length (low, high) and a
// parameter. Op bits: 1 restart before the chunk, 2 in place, 4 the length is the low byte only,
// 8 change table entry 1 + parameter before the chunk, 16 a long run (64 KiB more, so that the
// engine aligns its stores), 32 and 64 the engine (transform as the program calls it, or the
// baseline, AVX2 or AVX-512 build where the machine has it). The length is 12 bits otherwise.
// The output lands parameter % 64 bytes into its buffer, the input (parameter / 64) * 5.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cipher/core.h"
#include "cipher/fast_engine.h"
#include "fuzz_check.h"

using namespace tarnwell::cipher;
using detail::VectorUnit;

namespace {

constexpr std::size_t kMaxTotal = 16 * 1024;  // bytes per input (and one long run) keep runs quick
constexpr std::size_t kLongRun = 64 * 1024;   // where the engine starts aligning its stores
constexpr std::uint8_t kGuard = 0xA5;         // fills the buffers around the output

bool same(const CipherState& a, const CipherState& b) {
  return a.ctrset == b.ctrset && a.ptr[0] == b.ptr[0] && a.ptr[1] == b.ptr[1] &&
         a.ptr[2] == b.ptr[2];
}

// Data for a chunk: its bytes do not change the keystream, so any stream of them will do.
void fill(std::vector<std::uint8_t>& data, std::uint32_t seed) {
  std::uint32_t x = seed | 1;
  for (std::uint8_t& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
}

// The engine a chunk runs on: the public transform, or one build that this machine can run.
void run_engine(int choice, const KeySchedule& ks, CipherState& cs,
                std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  static constexpr VectorUnit kUnits[] = {VectorUnit::kBaseline, VectorUnit::kAvx2,
                                          VectorUnit::kAvx512};
  if (choice == 0 || !detail::unit_available(kUnits[choice - 1])) {
    transform(ks, cs, in, out);
  } else {
    detail::transform_on(kUnits[choice - 1], ks, cs, in, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kKeywordLength)
    return 0;
  const std::uint8_t flags = data[0];
  const std::string_view keyword(reinterpret_cast<const char*>(data + 1), kKeywordLength);
  KeySchedule ks = (flags & 1) != 0 ? KeySchedule{} : schedule_for(keyword);
  CipherState fast;
  fast.ctrset = (flags & 2) != 0 ? 1 : 0;
  CipherState reference = fast;

  std::size_t total = 0;
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> expected;
  std::vector<std::uint8_t> source;  // the input, at its offset
  std::vector<std::uint8_t> target;  // the output, at its offset, with guard bytes around it
  for (std::size_t at = 1 + kKeywordLength; at + 4 <= size && total < kMaxTotal; at += 4) {
    const std::uint8_t op = data[at];
    const std::uint8_t param = data[at + 3];
    const int engine = (op >> 5) & 3;
    std::size_t length = data[at + 1];
    if ((op & 4) == 0)
      length |= static_cast<std::size_t>(data[at + 2] & 0x0F) << 8;
    if ((op & 16) != 0)
      length += kLongRun;
    total += length;

    if ((op & 1) != 0) {
      fast.ctrset = 1;
      reference.ctrset = 1;
    }
    if ((op & 8) != 0)
      ks.rndtab[1 + param] ^= static_cast<std::uint8_t>(op | 1);  // the rows no longer match

    in.resize(length);
    fill(in, static_cast<std::uint32_t>(at * 2654435761u));
    expected.resize(length);
    transform_reference(ks, reference, in, expected);

    const CipherState before = fast;
    const std::size_t out_at = param % 64;
    const std::size_t in_at = (param / 64) * 5;
    target.assign(out_at + length + 64, kGuard);
    const std::span<std::uint8_t> out(target.data() + out_at, length);
    if ((op & 2) != 0) {
      std::copy(in.begin(), in.end(), out.begin());
      run_engine(engine, ks, fast, out, out);
    } else {
      source.assign(in_at + length, 0);
      std::copy(in.begin(), in.end(), source.begin() + static_cast<std::ptrdiff_t>(in_at));
      const std::span<const std::uint8_t> from(source.data() + in_at, length);
      run_engine(engine, ks, fast, from, out);
      check(std::equal(from.begin(), from.end(), in.begin()));
    }
    check(std::equal(out.begin(), out.end(), expected.begin()));
    check(std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(out_at),
                      [](std::uint8_t b) { return b == kGuard; }));
    check(std::all_of(target.end() - 64, target.end(), [](std::uint8_t b) { return b == kGuard; }));
    check(same(fast, reference));
    check(fast.ctrset == 0);

    // The transform is its own inverse from the same state.
    CipherState again = before;
    std::vector<std::uint8_t> back(expected);
    run_engine(engine, ks, again, back, back);
    check(back == in);
    check(same(again, fast));
  }
  return 0;
}
