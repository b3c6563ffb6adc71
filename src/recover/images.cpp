// The checks of deciphered images: PNG (every chunk's CRC, image data that inflates to the size
// the header gives), GIF (blocks in order, each image's LZW data decoding to its pixel count)
// and JPEG (segments in order, the entropy-coded data of a baseline scan decoding block for
// block to its last MCU).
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

std::optional<std::string> check_png(std::span<const std::uint8_t> plain) {
  const Bytes f(plain);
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
  if (!image || (!interlace && image->size() != raw))
    return std::nullopt;
  return "all CRCs valid, image data inflates to " + std::to_string(width) + " x " +
         std::to_string(height);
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

std::optional<std::string> check_gif(std::span<const std::uint8_t> plain) {
  const Bytes f(plain);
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
  if (at != f.size() || images == 0)
    return std::nullopt;
  return std::to_string(images) + (images == 1 ? " image" : " images") + " of " +
         std::to_string(width) + " x " + std::to_string(height) + " decode to every pixel";
}

namespace {

// A JPEG Huffman table: the codes of each length in order, as a decoder walks them.
struct Huffman {
  bool defined = false;
  std::array<int, 17> first_code{}, first_index{}, count{};
  std::array<std::uint8_t, 256> symbol{};
};

bool read_huffman(std::span<const std::uint8_t> counts, std::span<const std::uint8_t> symbols,
                  Huffman& h) {
  int code = 0, index = 0;
  for (int len = 1; len <= 16; ++len) {
    h.count[len] = counts[len - 1];
    h.first_code[len] = code;
    h.first_index[len] = index;
    code = (code + h.count[len]) << 1;
    index += h.count[len];
  }
  if (index > 256 || static_cast<std::size_t>(index) > symbols.size())
    return false;
  for (int i = 0; i < index; ++i)
    h.symbol[i] = symbols[i];
  h.defined = true;
  return true;
}

// The bits of entropy-coded data: stuffed zero bytes dropped, ends at a marker.
class ScanBits {
 public:
  ScanBits(const Bytes& f, std::uint64_t at) : f_(f), at_(at) {}

  int bit() {
    if (have_ == 0) {
      if (!f_.has(at_, 1))
        return -1;
      int b = f_.u8(at_);
      if (b == 0xFF) {
        if (f_.u8(at_ + 1) != 0)
          return -1;  // a marker: the data ended
        ++at_;
      }
      ++at_;
      byte_ = b;
      have_ = 8;
    }
    --have_;
    return (byte_ >> have_) & 1;
  }
  int bits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const int b = bit();
      if (b < 0)
        return -1;
      v = v << 1 | b;
    }
    return v;
  }
  int decode(const Huffman& h) {
    int code = 0;
    for (int len = 1; len <= 16; ++len) {
      const int b = bit();
      if (b < 0)
        return -1;
      code = code << 1 | b;
      if (code - h.first_code[len] < h.count[len])
        return h.symbol[h.first_index[len] + code - h.first_code[len]];
    }
    return -1;
  }
  // Drops the bits left of the current byte, as at a restart marker.
  void align() { have_ = 0; }
  std::uint64_t at() const { return at_; }
  void skip_to(std::uint64_t at) {
    at_ = at;
    have_ = 0;
  }

 private:
  const Bytes& f_;
  std::uint64_t at_;
  int byte_ = 0, have_ = 0;
};

bool decode_block(ScanBits& in, const Huffman& dc, const Huffman& ac) {
  const int size = in.decode(dc);
  if (size < 0 || size > 11 || in.bits(size) < 0)
    return false;
  for (int k = 1; k < 64;) {
    const int rs = in.decode(ac);
    if (rs < 0)
      return false;
    const int run = rs >> 4, s = rs & 15;
    if (s == 0) {
      if (run != 15)
        return true;  // end of block
      k += 16;
      continue;
    }
    k += run;
    if (k > 63 || in.bits(s) < 0)
      return false;
    ++k;
  }
  return true;
}

struct JpegComponent {
  int id = 0, h = 1, v = 1;
  int dc = 0, ac = 0;
};

}  // namespace

namespace {

// What the segments before a scan have set.
struct JpegState {
  std::array<Huffman, 4> dc{}, ac{};
  std::vector<JpegComponent> components;
  std::uint32_t width = 0, height = 0, restart = 0;
  std::uint64_t mcus = 0;
};

bool read_frame(const Bytes& f, std::uint64_t body, std::uint32_t length, JpegState& j) {
  j.height = f.be(body + 1, 2);
  j.width = f.be(body + 3, 2);
  const int n = f.u8(body + 5);
  if (n < 1 || n > 4 || length != 8u + 3u * n || j.width == 0 || j.height == 0)
    return false;
  for (int i = 0; i < n; ++i) {
    const int hv = f.u8(body + 7 + 3 * i);
    const JpegComponent c{f.u8(body + 6 + 3 * i), hv >> 4, hv & 15};
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
      return false;
    j.components.push_back(c);
  }
  return true;
}

bool read_tables(const Bytes& f, std::uint64_t body, std::uint64_t end, JpegState& j) {
  for (std::uint64_t p = body; p < end;) {
    const int tc = f.u8(p) >> 4, th = f.u8(p) & 15;
    const auto counts = f.slice(p + 1, 16);
    if (counts.empty() || tc > 1 || th > 3)
      return false;
    int total = 0;
    for (std::uint8_t c : counts)
      total += c;
    const auto symbols = f.slice(p + 17, total);
    if (p + 17 + total > end || !read_huffman(counts, symbols, tc == 0 ? j.dc[th] : j.ac[th]))
      return false;
    p += 17 + total;
  }
  return true;
}

// The components a scan names, with its tables; empty when it names what is not there.
std::vector<JpegComponent> scan_components(const Bytes& f, std::uint64_t body, int n,
                                           const JpegState& j) {
  std::vector<JpegComponent> scan;
  for (int i = 0; i < n; ++i) {
    const int id = f.u8(body + 1 + 2 * i), tables = f.u8(body + 2 + 2 * i);
    const auto c = std::find_if(j.components.begin(), j.components.end(),
                                [id](const JpegComponent& k) { return k.id == id; });
    if (c == j.components.end() || !j.dc[(tables >> 4) & 3].defined || !j.ac[tables & 3].defined)
      return {};
    JpegComponent s = *c;
    s.dc = (tables >> 4) & 3;
    s.ac = tables & 3;
    scan.push_back(s);
  }
  return scan;
}

// The MCUs of a scan: one component alone is coded block by block over its own size; several,
// in MCUs of the frame's largest sampling factors.
std::uint64_t mcus_of(std::vector<JpegComponent>& scan, const JpegState& j) {
  int hmax = 1, vmax = 1;
  for (const auto& c : j.components) {
    hmax = std::max(hmax, c.h);
    vmax = std::max(vmax, c.v);
  }
  if (scan.size() == 1) {
    const std::uint64_t cw = (static_cast<std::uint64_t>(j.width) * scan[0].h + hmax - 1) / hmax;
    const std::uint64_t ch = (static_cast<std::uint64_t>(j.height) * scan[0].v + vmax - 1) / vmax;
    scan[0].h = scan[0].v = 1;
    return ((cw + 7) / 8) * ((ch + 7) / 8);
  }
  return ((j.width + 8 * hmax - 1) / (8 * hmax)) * ((j.height + 8 * vmax - 1) / (8 * vmax));
}

// Decodes the scan whose header is at `body`; `at` moves to the marker after its data.
bool decode_scan(const Bytes& f, std::uint64_t body, std::uint32_t length, JpegState& j,
                 std::uint64_t& at) {
  const int n = f.u8(body);
  if (j.components.empty() || n < 1 || n > 4 || length != 6u + 2u * n)
    return false;
  std::vector<JpegComponent> scan = scan_components(f, body, n, j);
  if (scan.empty())
    return false;
  const std::uint64_t mcus = mcus_of(scan, j);
  ScanBits in(f, body + length - 2);
  for (std::uint64_t m = 0; m < mcus; ++m) {
    if (j.restart != 0 && m > 0 && m % j.restart == 0) {
      in.align();
      const std::uint64_t p = in.at();
      if (f.u8(p) != 0xFF || f.u8(p + 1) < 0xD0 || f.u8(p + 1) > 0xD7)
        return false;
      in.skip_to(p + 2);
    }
    for (const auto& c : scan) {
      for (int b = 0; b < c.h * c.v; ++b) {
        if (!decode_block(in, j.dc[c.dc], j.ac[c.ac]))
          return false;
      }
    }
  }
  j.mcus += mcus;
  // What is left of the last byte is padding; the next marker follows at once.
  at = in.at();
  return true;
}

bool unsupported_frame(int marker) {
  // Progressive, lossless and arithmetic-coded frames are not decoded here.
  return marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<std::string> check_jpeg(std::span<const std::uint8_t> plain) {
  const Bytes f(plain);
  if (f.u8(0) != 0xFF || f.u8(1) != 0xD8)
    return std::nullopt;
  JpegState j;
  std::uint64_t at = 2;
  bool scanned = false;
  for (;;) {
    if (f.u8(at) != 0xFF)
      return std::nullopt;
    const int marker = f.u8(at + 1);
    at += 2;
    if (marker == 0xD9)
      break;
    const std::uint32_t length = f.be(at, 2);
    if (length < 2 || !f.has(at, length) || unsupported_frame(marker))
      return std::nullopt;
    const std::uint64_t body = at + 2, end = at + length;
    bool sound = true;
    if (marker == 0xC0 || marker == 0xC1)
      sound = read_frame(f, body, length, j);
    else if (marker == 0xC4)
      sound = read_tables(f, body, end, j);
    else if (marker == 0xDD)
      j.restart = f.be(body, 2);
    at = end;
    if (marker == 0xDA) {
      sound = decode_scan(f, body, length, j, at);
      scanned = true;
    }
    if (!sound)
      return std::nullopt;
  }
  if (!scanned || at != f.size())
    return std::nullopt;
  return "baseline scan decodes to its last block (" + std::to_string(j.mcus) + " MCUs of " +
         std::to_string(j.width) + " x " + std::to_string(j.height) + ")";
}

}  // namespace tarnwell::recover::detail
