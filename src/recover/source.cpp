// The cipher text as the search reads it.
#include <cstring>

#include "recover/recover.h"

namespace tarnwell::recover {

void SpanSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (!out.empty())
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

}  // namespace tarnwell::recover
