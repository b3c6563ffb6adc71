// The packed data of LZH members (-lh4- to -lh7-) and of ARJ members (methods 1 to 3: blocks of
// Huffman-coded literals, lengths and distances into a sliding window; method 4: literals,
// lengths and distances in codes of growing widths). Unpacked here only to be
// checked against the CRC their headers keep; the unpacked bytes pass through a window and the
// CRC, never whole into memory.
#include <zlib.h>

#include <array>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  // The next `n` bits (up to 16), first bit highest; past the end they read as zeros.
  int bits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
      v = v << 1 | bit();
    return v;
  }
  int bit() {
    if (have_ == 0) {
      byte_ = at_ < data_.size() ? data_[at_] : 0;
      ++at_;
      have_ = 8;
    }
    --have_;
    return byte_ >> have_ & 1;
  }
  // Whether the reads went past the data's end (and by a whole byte, not only its padding).
  bool overran() const { return at_ > data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
  int byte_ = 0, have_ = 0;
};

// A canonical Huffman code over up to 510 symbols from their code lengths, or one symbol that
// takes no bits at all.
class Code {
 public:
  // False when the lengths do not make a complete code.
  bool set(std::span<const std::uint8_t> lengths) {
    count_.fill(0);
    single_ = -1;
    std::uint32_t room = 0;
    for (std::uint8_t len : lengths) {
      if (len > 16)
        return false;
      if (len > 0) {
        ++count_[len];
        room += 1u << (16 - len);
      }
    }
    std::array<int, 18> next{};
    for (int len = 1; len <= 16; ++len)
      next[len + 1] = next[len] + count_[len];
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] > 0)
        symbols_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    return room == 1u << 16;
  }
  void set_single(int symbol) { single_ = symbol; }

  int decode(BitReader& in) const {
    if (single_ >= 0)
      return single_;
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
      code |= in.bit();
      if (code - first < count_[len])
        return symbols_[index + code - first];
      index += count_[len];
      first = (first + count_[len]) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<int, 17> count_{};
  std::array<std::uint16_t, 512> symbols_{};
  int single_ = -1;
};

constexpr int kLiterals = 510;  // 256 bytes, then lengths 3 to 256
constexpr int kLengthsCode = 19;

struct Tables {
  int distances = 0, distance_bits = 0;  // the distance code's size and its count's width
  Code lengths, literals, distance;
};

// A code whose lengths are sent as numbers (the code of the literals' lengths, the distance
// code): three bits, longer ones in unary after seven; after `gap` of them, a count of zeros.
bool read_small_code(BitReader& in, int symbols, int width, int gap, Code& code) {
  const int n = in.bits(width);
  if (n == 0) {
    code.set_single(in.bits(width));
    return true;
  }
  if (n > symbols)
    return false;
  std::array<std::uint8_t, 32> lengths{};
  for (int i = 0; i < n;) {
    int len = in.bits(3);
    if (len == 7) {
      while (in.bit() == 1 && len < 17)
        ++len;
    }
    lengths[i++] = static_cast<std::uint8_t>(len);
    if (i == gap) {
      for (int zeros = in.bits(2); zeros > 0 && i < n; --zeros)
        lengths[i++] = 0;
    }
  }
  return code.set(std::span(lengths).first(symbols));
}

bool read_literal_code(BitReader& in, Tables& t) {
  const int n = in.bits(9);
  if (n == 0) {
    t.literals.set_single(in.bits(9));
    return true;
  }
  if (n > kLiterals)
    return false;
  std::array<std::uint8_t, kLiterals> lengths{};
  for (int i = 0; i < n;) {
    const int c = t.lengths.decode(in);
    if (c < 0)
      return false;
    if (c > 2) {
      lengths[i++] = static_cast<std::uint8_t>(c - 2);
      continue;
    }
    int zeros = c == 0 ? 1 : c == 1 ? in.bits(4) + 3 : in.bits(9) + 20;
    for (; zeros > 0 && i < kLiterals; --zeros)
      lengths[i++] = 0;
  }
  return t.literals.set(lengths);
}

// Unpacks `packed` to `size` bytes, handing each byte to `out`; false at data that cannot be.
template <class Out>
bool unpack(std::span<const std::uint8_t> packed, std::uint64_t size, Tables& t, Out out) {
  BitReader in(packed);
  std::vector<std::uint8_t> window(1 << 17);
  const std::uint64_t mask = window.size() - 1;
  std::uint64_t done = 0, block = 0;
  while (done < size) {
    if (block == 0) {
      block = in.bits(16);
      if (block == 0 || !read_small_code(in, kLengthsCode, 5, 3, t.lengths) ||
          !read_literal_code(in, t) ||
          !read_small_code(in, t.distances, t.distance_bits, -1, t.distance))
        return false;
    }
    --block;
    const int c = t.literals.decode(in);
    if (c < 0 || in.overran())
      return false;
    if (c < 256) {
      window[done++ & mask] = static_cast<std::uint8_t>(c);
      out(static_cast<std::uint8_t>(c));
      continue;
    }
    int d = t.distance.decode(in);
    if (d < 0)
      return false;
    if (d > 1)
      d = (1 << (d - 1)) + in.bits(d - 1);
    const std::uint64_t back = static_cast<std::uint64_t>(d) + 1;
    if (back > done)
      return false;
    for (int k = c - 253; k > 0 && done < size; --k) {
      const std::uint8_t b = window[(done - back) & mask];
      window[done++ & mask] = b;
      out(b);
    }
  }
  return !in.overran();
}

// ARJ's method 4: a flag bit, then a literal byte, or a length and a distance each in a code
// of growing widths (a run of one bits says how wide the number that follows is).
int growing_number(BitReader& in, int first_width, int last_width) {
  int plus = 0, width = first_width;
  for (; width < last_width && in.bit() == 1; ++width)
    plus += 1 << width;
  return plus + (width == 0 ? 0 : in.bits(width));
}

template <class Out>
bool unpack_fastest(std::span<const std::uint8_t> packed, std::uint64_t size, Out out) {
  BitReader in(packed);
  std::vector<std::uint8_t> window(1 << 15);
  const std::uint64_t mask = window.size() - 1;
  std::uint64_t done = 0;
  while (done < size) {
    const int length = growing_number(in, 0, 7);
    if (in.overran())
      return false;
    if (length == 0) {
      const auto b = static_cast<std::uint8_t>(in.bits(8));
      window[done++ & mask] = b;
      out(b);
      continue;
    }
    const std::uint64_t back = static_cast<std::uint64_t>(growing_number(in, 9, 13)) + 1;
    if (back > done)
      return false;
    for (int k = length + 2; k > 0 && done < size; --k) {
      const std::uint8_t b = window[(done - back) & mask];
      window[done++ & mask] = b;
      out(b);
    }
  }
  return !in.overran();
}

}  // namespace

std::optional<std::uint32_t> unpacked_crc32(std::span<const std::uint8_t> packed,
                                            std::uint64_t size, int method) {
  std::uint32_t crc = 0;
  std::array<std::uint8_t, 4096> chunk{};
  std::size_t have = 0;
  const auto out = [&](std::uint8_t b) {
    chunk[have++] = b;
    if (have == chunk.size()) {
      crc = static_cast<std::uint32_t>(crc32(crc, chunk.data(), static_cast<uInt>(have)));
      have = 0;
    }
  };
  Tables t;
  t.distances = 17;
  t.distance_bits = 5;
  const bool sound = method == 4 ? unpack_fastest(packed, size, out) : unpack(packed, size, t, out);
  if (!sound)
    return std::nullopt;
  return static_cast<std::uint32_t>(crc32(crc, chunk.data(), static_cast<uInt>(have)));
}

std::optional<std::uint16_t> unpacked_crc16(std::span<const std::uint8_t> packed,
                                            std::uint64_t size, int window_bits) {
  Tables t;
  t.distances = window_bits + 1;
  t.distance_bits = window_bits <= 13 ? 4 : 5;
  std::uint16_t crc = 0;
  const bool sound =
      unpack(packed, size, t, [&crc](std::uint8_t b) { crc = crc16_step_arc(crc, b); });
  if (!sound)
    return std::nullopt;
  return crc;
}

std::uint16_t crc16_step_arc(std::uint16_t crc, std::uint8_t b) {
  crc ^= b;
  for (int k = 0; k < 8; ++k)
    crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  return crc;
}

}  // namespace tarnwell::recover::detail
