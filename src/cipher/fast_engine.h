// Inside the fast transform: the vector units it is built for, so that the tests can run every
// one this machine has, and not only the one transform picks.
#pragma once

#include <cstdint>
#include <span>

#include "cipher/cipher.h"

namespace tarnwell::cipher::detail {

// kBaseline runs on any machine (SSE2 on x86-64); the others only where the processor has them.
enum class VectorUnit { kBaseline, kAvx2, kAvx512 };

bool unit_available(VectorUnit unit);

// The widest unit available: what transform uses.
VectorUnit best_unit();

// transform, on the given unit, which must be available.
void transform_on(VectorUnit unit, const KeySchedule& ks, CipherState& cs,
                  std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace tarnwell::cipher::detail
