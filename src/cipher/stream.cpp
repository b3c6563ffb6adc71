#include "cipher/core.h"

namespace tarnwell::cipher {
namespace {

// The pointer of period `period` that starts at `loopptr`, `offset` bytes on.
int pointer_at(int loopptr, int period, std::uint64_t offset) {
  const auto from_one = static_cast<std::uint64_t>(loopptr - 1) + offset % period;
  return static_cast<int>(from_one % period) + 1;
}

}  // namespace

CipherState state_at(const KeySchedule& ks, std::uint64_t offset) {
  CipherState cs;
  for (std::size_t n = 0; n < cs.ptr.size(); ++n)
    cs.ptr[n] = pointer_at(ks.loopptr[n], kPeriods[n], offset);
  return cs;
}

void transform_at(const KeySchedule& ks, std::uint64_t offset, std::span<const std::uint8_t> in,
                  std::span<std::uint8_t> out) {
  CipherState cs = state_at(ks, offset);
  transform(ks, cs, in, out);
}

}  // namespace tarnwell::cipher
