/*
 * XORs each input byte with three table entries picked by three pointers, which step once per byte
 * and wrap separately; a ctrset of 1 first reloads them from the schedule.
 */
#include "cipher/core.h"

namespace tarnwell::cipher {

void restart_if_set(const KeySchedule& ks, CipherState& cs) {
  if (cs.ctrset != 1)
    return;
  cs.ptr = ks.loopptr;
  // Cleared so that the next chunk carries on the keystream instead of restarting it.
  cs.ctrset = 0;
}

void transform_reference(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out) {
  restart_if_set(ks, cs);
  const auto& tab = ks.rndtab;
  const std::size_t length = in.size();
  for (std::size_t i = 0; i < length; ++i) {
    int byteval = in[i];
    byteval = tab[cs.ptr[0]] ^ byteval ^ tab[cs.ptr[1]] ^ tab[cs.ptr[2]];
    if (++cs.ptr[0] > kPeriod1)
      cs.ptr[0] = 1;
    if (++cs.ptr[1] > kPeriod2)
      cs.ptr[1] = 1;
    if (++cs.ptr[2] > kPeriod3)
      cs.ptr[2] = 1;
    out[i] = static_cast<std::uint8_t>(byteval);
  }
}

}  // namespace tarnwell::cipher
