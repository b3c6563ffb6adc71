// Reading fields out of a deciphered file, with every read checked against its end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarnwell::recover::detail {

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t size() const { return data_.size(); }
  bool has(std::uint64_t at, std::uint64_t n) const {
    return at <= data_.size() && n <= data_.size() - at;
  }
  std::uint8_t u8(std::uint64_t at) const { return has(at, 1) ? data_[at] : 0; }
  std::uint32_t le(std::uint64_t at, int n) const {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
      v = v << 8 | u8(at + i);
    return v;
  }
  std::uint64_t le64(std::uint64_t at) const {
    return static_cast<std::uint64_t>(le(at + 4, 4)) << 32 | le(at, 4);
  }
  std::uint32_t be(std::uint64_t at, int n) const {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v = v << 8 | u8(at + i);
    return v;
  }
  bool starts(std::uint64_t at, std::string_view text) const {
    if (!has(at, text.size()))
      return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (data_[at + i] != static_cast<std::uint8_t>(text[i]))
        return false;
    }
    return true;
  }
  std::span<const std::uint8_t> slice(std::uint64_t at, std::uint64_t n) const {
    return has(at, n) ? data_.subspan(at, n) : std::span<const std::uint8_t>{};
  }

 private:
  std::span<const std::uint8_t> data_;
};

// A chunk of a RIFF file (or of a file chunked alike): its four-letter id and its body.
struct Chunk {
  std::uint64_t at = 0;  // of the id
  std::uint64_t body = 0;
  std::uint64_t size = 0;
};

// The chunks from `at` to `end`, each an id, a 32-bit size and its body padded to an even
// length (the last one's padding may be missing); nullopt unless they end exactly at `end`.
inline std::optional<std::vector<Chunk>> riff_chunks(const Bytes& f, std::uint64_t at,
                                                     std::uint64_t end) {
  std::vector<Chunk> chunks;
  while (at < end) {
    const std::uint64_t size = f.le(at + 4, 4);
    if (!f.has(at, 8 + size) || at + 8 + size > end)
      return std::nullopt;
    chunks.push_back({at, at + 8, size});
    at += 8 + size + (size & 1);
  }
  if (at != end && at != end + 1)
    return std::nullopt;
  return chunks;
}

// What a compressed stream inflates to, seen in pieces rather than held: a check needs its
// length and CRC, and a small file may inflate to gigabytes.
struct Inflated {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of the bytes, when asked for
};
using InflatedPiece = std::function<void(std::span<const std::uint8_t>)>;

// The zlib (window_bits 15), gzip (31) or raw deflate (-15) stream at the start of `in`,
// inflated in pieces of 16 KiB, each handed to `piece` when given; nullopt when it is broken or
// would pass `limit` bytes. `with_crc`: the CRC-32 of the whole is computed on the way.
std::optional<Inflated> inflate_stream(std::span<const std::uint8_t> in, int window_bits,
                                       std::uint64_t limit, bool with_crc = false,
                                       const InflatedPiece& piece = nullptr);

std::uint32_t crc_of(std::span<const std::uint8_t> data);

// CRC-16 as ARC and LZH keep it (reflected, polynomial 0x8005), one byte more.
std::uint16_t crc16_step_arc(std::uint16_t crc, std::uint8_t b);

// The CRC of what packed LZH or ARJ data unpacks to (`size` bytes): CRC-32 for ARJ's methods 1
// to 4, CRC-16 for LZH's -lh4- to -lh7- (window of 2^12 to 2^16 bytes); nullopt when the data
// does not unpack.
std::optional<std::uint32_t> unpacked_crc32(std::span<const std::uint8_t> packed,
                                            std::uint64_t size, int method);
std::optional<std::uint16_t> unpacked_crc16(std::span<const std::uint8_t> packed,
                                            std::uint64_t size, int window_bits);

}  // namespace tarnwell::recover::detail
