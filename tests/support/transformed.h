// What the program must make of some bytes: the reference engine over all of them as one
// stream from a restart.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/core.h"

namespace tarnwell::testing {

inline std::vector<std::uint8_t> transformed(const cipher::KeySchedule& ks,
                                             std::span<const std::uint8_t> input) {
  cipher::CipherState fresh;
  fresh.ctrset = 1;
  std::vector<std::uint8_t> out(input.size());
  cipher::transform_reference(ks, fresh, input, out);
  return out;
}

inline std::vector<std::uint8_t> transformed(std::string_view keyword,
                                             std::span<const std::uint8_t> input) {
  return transformed(cipher::schedule_for(keyword), input);
}

// The same for text, byte for byte.
inline std::string transformed(const cipher::KeySchedule& ks, std::string_view text) {
  const auto bytes =
      transformed(ks, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return {bytes.begin(), bytes.end()};
}

}  // namespace tarnwell::testing
