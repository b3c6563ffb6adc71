// The fast stream transform against the byte loop: for any keyword (or none), any run of chunk
// lengths, restarts between chunks, in place or into another buffer at any offset, and a table
// entry changed between chunks, both must give the same bytes and leave the same pointers. The
// fast engine must not touch its input when writing elsewhere, and running it again from the
// same state must give the input back.
//
// Input: a flags byte (1: no keyword, the all-zero schedule; 2: restart before the first
// chunk), 8 keyword bytes, then chunks of 4 bytes each: an op byte, the length (low, high) and a
// parameter. Op bits: 1 restart before the chunk, 2 in place, 4 the length is the low byte only,
// 8 change table entry 1 + parameter before the chunk, 16 all 16 bits of the length count (else
// only 12); the output lands parameter % 64 bytes into its buffer.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "fuzz_check.h"

using namespace tarnwell::cipher;

namespace {

constexpr std::size_t kMaxTotal = 16 * 1024;  // bytes transformed per input, to keep runs quick

bool same(const CipherState& a, const CipherState& b) {
  return a.ctrset == b.ctrset && a.ptr1 == b.ptr1 && a.ptr2 == b.ptr2 && a.ptr3 == b.ptr3;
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
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> expected;
  for (std::size_t at = 1 + kKeywordLength; at + 4 <= size && total < kMaxTotal; at += 4) {
    const std::uint8_t op = data[at];
    const std::uint8_t param = data[at + 3];
    // Up to 4095 bytes (four spans of the laid-out rows), or up to 65535 with op bit 16.
    const std::size_t high = (op & 16) != 0 ? data[at + 2] : data[at + 2] & 0x0F;
    const std::size_t length = (op & 4) != 0 ? data[at + 1] : data[at + 1] | high << 8;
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
    if ((op & 2) != 0) {
      out = in;
      transform(ks, fast, out, out);
      check(out == expected);
    } else {
      const std::size_t offset = param % 64;
      out.assign(length + offset, 0xA5);
      const std::vector<std::uint8_t> kept = in;
      const std::span<std::uint8_t> into(out.data() + offset, length);
      transform(ks, fast, in, into);
      check(std::equal(into.begin(), into.end(), expected.begin()));
      check(in == kept);
      for (std::size_t i = 0; i < offset; ++i)
        check(out[i] == 0xA5);  // nothing written before the output
    }
    check(same(fast, reference));
    check(fast.ctrset == 0);

    // The transform is its own inverse from the same state.
    CipherState again = before;
    std::vector<std::uint8_t> back(expected);
    transform(ks, again, back, back);
    check(back == in);
    check(same(again, fast));
  }
  return 0;
}
