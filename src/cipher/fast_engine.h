// Inside the fast transform: the vector units it is built for, so that the tests can run every
// one this machine has, and not only the one transform picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/core.h"

namespace tarnwell::cipher::detail {

// kBaseline runs on any machine (SSE2 on x86-64); the others only where the processor has them.
enum class VectorUnit { kBaseline, kAvx2, kAvx512 };

bool unit_available(VectorUnit unit);

// The widest unit available: what transform uses.
VectorUnit best_unit();

// From this length on, a call runs on AVX2 even where AVX-512 is there: with input and output
// beyond the last-level cache, the 64-byte build moves markedly fewer bytes per second than the
// 32-byte one on the processors measured (bench/README.md), while in the cache it is faster.
inline constexpr std::size_t kLargeCall = std::size_t{8} << 20;

// The unit transform uses for a call of `length` bytes, given the best one available.
VectorUnit unit_for(VectorUnit best, std::size_t length);

// transform, on the given unit, which must be available.
void transform_on(VectorUnit unit, const KeySchedule& ks, CipherState& cs,
                  std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace tarnwell::cipher::detail
