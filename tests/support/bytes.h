// Test data: byte patterns that differ from one position to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarnwell::testing {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from one position to the next and from any keystream.
inline Bytes pattern_bytes(std::size_t n, std::uint32_t seed = 1) {
  Bytes bytes(n);
  std::uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

// Bytes from a Mersenne twister of the given seed: the same on every machine.
inline Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes bytes(n);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(gen());
  return bytes;
}

// n blanks, as the screens' rows are built from.
inline std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace tarnwell::testing
