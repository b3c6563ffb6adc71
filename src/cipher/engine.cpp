#include "cipher/core.h"

namespace tarnwell::cipher {

void restart_if_set(const KeySchedule& ks, CipherState& cs) {
  if (cs.ctrset != 1)
    return;
  cs.ptr1 = ks.loopptr1;
  cs.ptr2 = ks.loopptr2;
  cs.ptr3 = ks.loopptr3;
  cs.ctrset = 0;
}

void transform_reference(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out) {
  restart_if_set(ks, cs);
  const auto& tab = ks.rndtab;
  const std::size_t length = in.size();
  for (std::size_t i = 0; i < length; ++i) {
    int byteval = in[i];
    byteval = tab[cs.ptr1] ^ byteval ^ tab[cs.ptr2] ^ tab[cs.ptr3];
    if (++cs.ptr1 > kPeriod1)
      cs.ptr1 = 1;
    if (++cs.ptr2 > kPeriod2)
      cs.ptr2 = 1;
    if (++cs.ptr3 > kPeriod3)
      cs.ptr3 = 1;
    out[i] = static_cast<std::uint8_t>(byteval);
  }
}

}  // namespace tarnwell::cipher
