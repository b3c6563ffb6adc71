// The checks of deciphered images: PNG (every chunk's CRC, image data that inflates to the size
// the header gives) and GIF (blocks in order, each image's LZW data decoding to its pixel count).
#include <algorithm>
#include <array>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

// Bytes per row of a PNG image, the filter byte aside; 0 for an unknown colour type or depth.
std::uint64_t png_row_bytes(std::uint32_t width, int depth, int colour) {
  int channels = 0;
  switch (colour) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return 0;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
    return 0;
  return (static_cast<std::uint64_t>(width) * channels * depth + 7) / 8;
}

}  // namespace

std::optional<Evidence> check_png(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (!f.starts(0, "\x89PNG\r\n\x1A\n"))
    return std::nullopt;
  std::uint64_t at = 8;
  std::vector<std::uint8_t> data;
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0, chunks = 0;
  bool ended = false;
  while (!ended) {
    const std::uint64_t length = f.be(at, 4);
    if (!f.has(at, 12 + length))
      return std::nullopt;
    const auto typed = f.slice(at + 4, 4 + length);
    if (crc_of(typed) != f.be(at + 8 + length, 4))
      return std::nullopt;
    if (chunks == 0) {
      if (!f.starts(at + 4, "IHDR") || length != 13)
        return std::nullopt;
      width = f.be(at + 8, 4);
      height = f.be(at + 12, 4);
      depth = f.u8(at + 16);
      colour = f.u8(at + 17);
      interlace = f.u8(at + 20);
    } else if (f.starts(at + 4, "IDAT")) {
      const auto part = f.slice(at + 8, length);
      data.insert(data.end(), part.begin(), part.end());
    } else if (f.starts(at + 4, "IEND")) {
      ended = true;
    }
    at += 12 + length;
    ++chunks;
  }
  if (at != f.size())
    return std::nullopt;
  const std::uint64_t row = png_row_bytes(width, depth, colour);
  if (row == 0 || width == 0 || height == 0)
    return std::nullopt;
  // An interlaced image's passes add filter bytes of their own; its data only has to inflate.
  const std::uint64_t raw = (row + 1) * height;
  const auto image = inflate_stream(data, 15, interlace ? 2 * raw + 64 : raw);
  if (!image || (!interlace && image->size != raw))
    return std::nullopt;
  return verified("all CRCs valid, image data inflates to " + std::to_string(width) + " x " +
                  std::to_string(height));
}

namespace {

// The sub-blocks of a GIF from `at`, joined; `at` moves past the empty block that ends them.
std::optional<std::vector<std::uint8_t>> gif_sub_blocks(const Bytes& f, std::uint64_t& at) {
  std::vector<std::uint8_t> joined;
  for (;;) {
    if (!f.has(at, 1))
      return std::nullopt;
    const int n = f.u8(at++);
    if (n == 0)
      return joined;
    if (!f.has(at, n))
      return std::nullopt;
    const auto part = f.slice(at, n);
    joined.insert(joined.end(), part.begin(), part.end());
    at += n;
  }
}

// The number of pixels GIF LZW data decodes to, or nullopt at a code that cannot occur.
std::optional<std::uint64_t> lzw_pixels(std::span<const std::uint8_t> data, int min_size,
                                        std::uint64_t limit) {
  if (min_size < 2 || min_size > 8)
    return std::nullopt;
  const int clear = 1 << min_size, end = clear + 1;
  std::array<std::uint16_t, 4096> length{};  // length of each code's string
  int next = end + 1, size = min_size + 1, previous = -1;
  std::uint64_t pixels = 0;
  std::uint32_t bits = 0;
  int have = 0;
  std::size_t at = 0;
  for (int c = 0; c < clear; ++c)
    length[c] = 1;
  for (;;) {
    while (have < size) {
      if (at == data.size())
        return pixels;  // data ended without an end code: what a decoder shows
      bits |= static_cast<std::uint32_t>(data[at++]) << have;
      have += 8;
    }
    const int code = static_cast<int>(bits & ((1u << size) - 1));
    bits >>= size;
    have -= size;
    if (code == clear) {
      next = end + 1;
      size = min_size + 1;
      previous = -1;
      continue;
    }
    if (code == end)
      return pixels;
    if (code > next || (code == next && previous < 0))
      return std::nullopt;
    if (previous >= 0 && next < 4096) {
      length[next] = static_cast<std::uint16_t>(length[previous] + 1);
      ++next;
      if (next == (1 << size) && size < 12)
        ++size;
    }
    pixels += length[code];
    if (pixels > limit)
      return std::nullopt;
    previous = code;
  }
}

}  // namespace

std::optional<Evidence> check_gif(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (!f.starts(0, "GIF87a") && !f.starts(0, "GIF89a"))
    return std::nullopt;
  const std::uint32_t width = f.le(6, 2), height = f.le(8, 2);
  const int packed = f.u8(10);
  std::uint64_t at = 13;
  if (packed & 0x80)
    at += 3u << ((packed & 7) + 1);
  int images = 0;
  for (;;) {
    if (!f.has(at, 1))
      return std::nullopt;
    const int block = f.u8(at++);
    if (block == 0x3B)
      break;
    if (block == 0x21) {
      ++at;  // the label
      if (!gif_sub_blocks(f, at))
        return std::nullopt;
    } else if (block == 0x2C) {
      if (!f.has(at, 10))
        return std::nullopt;
      const std::uint64_t left = f.le(at, 2), top = f.le(at + 2, 2);
      const std::uint64_t w = f.le(at + 4, 2), h = f.le(at + 6, 2);
      const int local = f.u8(at + 8);
      if (w == 0 || h == 0 || left + w > width || top + h > height)
        return std::nullopt;
      at += 9;
      if (local & 0x80)
        at += 3u << ((local & 7) + 1);
      const int min_size = f.u8(at++);
      const auto data = gif_sub_blocks(f, at);
      if (!data)
        return std::nullopt;
      const auto pixels = lzw_pixels(*data, min_size, w * h);
      if (!pixels || *pixels != w * h)
        return std::nullopt;
      ++images;
    } else {
      return std::nullopt;
    }
  }
  if (images == 0)
    return std::nullopt;
  std::string words = std::to_string(images) + (images == 1 ? " image" : " images") + " of " +
                      std::to_string(width) + " x " + std::to_string(height) +
                      (images == 1 ? " decodes" : " decode") + " to every pixel";
  // Some writers pad the file after its trailer.
  if (at < f.size())
    words += "; " + std::to_string(f.size() - at) + " bytes follow the trailer";
  return verified(std::move(words));
}

}  // namespace tarnwell::recover::detail
