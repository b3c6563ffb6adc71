// The checks of deciphered pictures other than PNG, GIF and JPEG: BMP (headers whose sizes
// agree with the pixel data, or run-length data that decodes to the end of the picture), PCX
// (run-length data that decodes to the picture's size, then its palette), Windows icons (a
// directory whose images fill the file), TIFF (image directories whose entries and strips lie
// in the file) and WebP (RIFF chunks that fill the file, a VP8 frame that libwebp decodes).
#include <webp/decode.h>

#include <algorithm>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

std::string dimensions(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Run-length coded BMP data (RLE8 or RLE4) from `at`: true when it reaches its end-of-picture
// code within `height` rows, not past `end`; `at` moves past it.
bool bmp_rle(const Bytes& f, std::uint64_t& at, std::uint64_t end, std::uint64_t height,
             bool four) {
  std::uint64_t rows = 0;
  while (at + 2 <= end) {
    const int count = f.u8(at), code = f.u8(at + 1);
    at += 2;
    if (count > 0)
      continue;  // a run of one colour
    if (code == 0) {
      ++rows;
    } else if (code == 1) {
      return rows <= height;
    } else if (code == 2) {
      at += 2;  // a move
    } else {
      const std::uint64_t bytes = four ? (code + 1) / 2 : code;
      at += bytes + (bytes & 1);  // literal pixels, padded to a word
    }
    if (rows > height)
      return false;
  }
  return false;
}

}  // namespace

std::optional<Evidence> check_bmp(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (!f.starts(0, "BM") || f.le(6, 4) != 0)
    return std::nullopt;
  const std::uint64_t pixels = f.le(10, 4), info = f.le(14, 4);
  const bool core = info == 12;
  if (!core && info != 40 && info != 52 && info != 56 && info != 64 && info != 108 && info != 124)
    return std::nullopt;
  const std::int64_t w = core ? f.le(18, 2) : static_cast<std::int32_t>(f.le(18, 4));
  const std::int64_t h = core ? f.le(20, 2) : static_cast<std::int32_t>(f.le(22, 4));
  const std::uint32_t planes = f.le(core ? 22 : 26, 2), bits = f.le(core ? 24 : 28, 2);
  const std::uint32_t compression = core ? 0 : f.le(30, 4);
  const std::uint64_t width = static_cast<std::uint64_t>(w), height = h < 0 ? -h : h;
  if (w <= 0 || h == 0 || planes != 1 || pixels < 14 + info || pixels > f.size())
    return std::nullopt;
  const std::string what = dimensions(width, height) + " at " + std::to_string(bits) + " bits";
  if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
    std::uint64_t at = pixels;
    if (!bmp_rle(f, at, f.size(), height, bits == 4) || f.size() - at > 3)
      return std::nullopt;
    return verified(what + ", run-length data decodes to its end at the end of the file");
  }
  if ((compression != 0 && compression != 3 && compression != 6) ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return std::nullopt;
  const std::uint64_t data = (width * bits + 31) / 32 * 4 * height;
  if (pixels + data > f.size())
    return std::nullopt;
  // Some writers pad the file to a word or leave a few bytes after the pixels.
  if (f.size() - (pixels + data) <= 4 || f.le(2, 4) == f.size())
    return verified(what + ", headers and pixel data fill the file");
  return likely(what + ", pixel data within the file, " + std::to_string(f.size() - pixels - data) +
                " bytes after it");
}

std::optional<Evidence> check_pcx(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  const int version = f.u8(1), bits = f.u8(3), planes = f.u8(65);
  const std::uint32_t x0 = f.le(4, 2), y0 = f.le(6, 2), x1 = f.le(8, 2), y1 = f.le(10, 2);
  const std::uint64_t line = f.le(66, 2);
  if (f.size() < 129 || f.u8(0) != 0x0A || version > 5 || version == 1 || f.u8(2) != 1 ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes < 1 || planes > 4 || x1 < x0 ||
      y1 < y0 || line == 0 || line * 8 < (x1 - x0 + 1ull) * bits)
    return std::nullopt;
  const std::uint64_t height = y1 - y0 + 1ull, want = height * planes * line;
  std::uint64_t at = 128, got = 0;
  while (got < want && at < f.size()) {
    const int b = f.u8(at++);
    if (b >= 0xC0) {
      if (at == f.size())
        return std::nullopt;
      ++at;
      got += b & 0x3F;
    } else {
      ++got;
    }
  }
  if (got < want)
    return std::nullopt;
  const std::uint64_t rest = f.size() - at;
  const bool palette = rest == 769 && f.u8(at) == 0x0C;
  const std::string what = dimensions(x1 - x0 + 1ull, height) + " in " + std::to_string(planes) +
                           (planes == 1 ? " plane" : " planes");
  if (rest == 0 || palette)
    return verified(what + ", run-length data decodes to the picture's size" +
                    (palette ? ", then its palette" : ""));
  return likely(what + ", run-length data decodes to the picture's size, " + std::to_string(rest) +
                " bytes after it");
}

std::optional<Evidence> check_ico(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  const std::uint64_t count = f.le(4, 2);
  if (f.le(0, 4) != 0x10000 || count == 0 || !f.has(6, 16 * count))
    return std::nullopt;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> images;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t e = 6 + 16 * i;
    const std::uint64_t size = f.le(e + 8, 4), at = f.le(e + 12, 4);
    const bool png = f.starts(at, "\x89PNG\r\n\x1A\n");
    if (f.u8(e + 3) != 0 || f.le(e + 4, 2) > 1 || size < 40 || !f.has(at, size) ||
        (!png && f.le(at, 4) != 40))
      return std::nullopt;
    images.emplace_back(at, size);
  }
  std::sort(images.begin(), images.end());
  std::uint64_t end = 6 + 16 * count;
  for (const auto& [at, size] : images) {
    if (at != end)
      return std::nullopt;
    end = at + size;
  }
  if (end != f.size())
    return std::nullopt;
  return verified(std::to_string(count) + (count == 1 ? " image fills" : " images fill") +
                  " the file as the directory says");
}

namespace {

// The bytes one value of a TIFF field type takes; 0 for an unknown type.
int tiff_type_size(std::uint32_t type) {
  static constexpr int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

struct TiffReader {
  const Bytes& f;
  bool big;
  std::uint32_t u(std::uint64_t at, int n) const { return big ? f.be(at, n) : f.le(at, n); }
  // Value `i` of an entry's values (short or long), where the values stand.
  std::uint64_t value(std::uint64_t entry, std::uint64_t i) const {
    const int size = tiff_type_size(u(entry + 2, 2));
    const std::uint64_t count = u(entry + 4, 4);
    const std::uint64_t at = count * size <= 4 ? entry + 8 : u(entry + 8, 4);
    return u(at + i * size, size == 2 ? 2 : 4);
  }
};

// The strips or tiles of a directory, their offsets and byte counts read from the entries;
// false when they do not all lie in the file.
bool tiff_data_in_file(const TiffReader& r, std::uint64_t offsets, std::uint64_t counts) {
  const std::uint64_t n = r.u(offsets + 4, 4);
  if (n == 0 || r.u(counts + 4, 4) != n)
    return false;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!r.f.has(r.value(offsets, i), r.value(counts, i)))
      return false;
  }
  return true;
}

// One image file directory at `at`: its entries in tag order, their values and its pictures in
// the file. Returns the next directory's offset (0: none).
std::optional<std::uint64_t> tiff_directory(const TiffReader& r, std::uint64_t at) {
  const std::uint64_t n = r.u(at, 2);
  if (n == 0 || !r.f.has(at + 2, 12 * n + 4))
    return std::nullopt;
  std::uint32_t last = 0;
  std::uint64_t width = 0, height = 0, offsets = 0, counts = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t e = at + 2 + 12 * i;
    const std::uint32_t tag = r.u(e, 2);
    const int size = tiff_type_size(r.u(e + 2, 2));
    const std::uint64_t bytes = size * static_cast<std::uint64_t>(r.u(e + 4, 4));
    if (size == 0 || tag <= last || (bytes > 4 && !r.f.has(r.u(e + 8, 4), bytes)))
      return std::nullopt;
    last = tag;
    if (tag == 256 || tag == 257)
      (tag == 256 ? width : height) = r.value(e, 0);
    else if (tag == 273 || tag == 324)
      offsets = e;
    else if (tag == 279 || tag == 325)
      counts = e;
  }
  if (width == 0 || height == 0 || offsets == 0 || counts == 0 ||
      !tiff_data_in_file(r, offsets, counts))
    return std::nullopt;
  return r.u(at + 2 + 12 * n, 4);
}

}  // namespace

std::optional<Evidence> check_tiff(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  const bool big = f.starts(0, "MM");
  if (!(big ? f.starts(0, std::string_view("MM\0*", 4))
            : f.starts(0, std::string_view("II*\0", 4))))
    return std::nullopt;
  const TiffReader r{f, big};
  std::uint64_t at = r.u(4, 4);
  int images = 0;
  while (at != 0) {
    if (at < 8 || images == 256)
      return std::nullopt;
    const auto next = tiff_directory(r, at);
    if (!next || (*next != 0 && *next <= at))
      return std::nullopt;  // directories run forward, so a loop cannot hide
    at = *next;
    ++images;
  }
  return verified(std::to_string(images) + (images == 1 ? " image" : " images") +
                  ", every entry and strip within the file");
}

// A WebP image decoded by libwebp, whole: a lossless frame's codes must take its data exactly,
// a lossy frame's partitions must hold together. nullopt where it is too large to decode here
// (its pixels held at once), so that only its chunks are looked at.
std::optional<bool> webp_decodes(std::span<const std::uint8_t> file) {
  constexpr std::uint64_t kMostPixels = 4 << 20;  // 16 MiB decoded, on each checking thread
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0 ||
      WebPGetFeatures(file.data(), file.size(), &config.input) != VP8_STATUS_OK)
    return false;
  if (static_cast<std::uint64_t>(config.input.width) *
          static_cast<std::uint64_t>(config.input.height) >
      kMostPixels)
    return std::nullopt;
  config.output.colorspace = MODE_RGBA;
  const bool decoded = WebPDecode(file.data(), file.size(), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return decoded;
}

std::optional<Evidence> check_webp(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (!f.starts(0, "RIFF") || !f.starts(8, "WEBP") || f.le(4, 4) + 8 != f.size())
    return std::nullopt;
  const auto chunks = riff_chunks(f, 12, f.size());
  if (!chunks || chunks->empty())
    return std::nullopt;
  for (const Chunk& c : *chunks) {
    if (f.starts(c.at, "VP8 ")) {
      if (c.size < 10 || (f.u8(c.body) & 1) != 0 || !f.starts(c.body + 3, "\x9D\x01\x2A"))
        return std::nullopt;
      const std::optional<bool> decoded = webp_decodes(plain.head);
      if (decoded == false)
        return std::nullopt;
      // The frame's data has no check of its own: keywords that differ from the right one in
      // a few bytes of it decode alike.
      return likely(std::string("RIFF chunks fill the file, lossy frame of ") +
                    dimensions(f.le(c.body + 6, 2) & 0x3FFF, f.le(c.body + 8, 2) & 0x3FFF) +
                    (decoded ? " decodes" : ""));
    }
    if (f.starts(c.at, "VP8L")) {
      if (c.size < 5 || f.u8(c.body) != 0x2F)
        return std::nullopt;
      const std::uint32_t bits = f.le(c.body + 1, 4);
      const std::string frame = "RIFF chunks fill the file, lossless frame of " +
                                dimensions((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
      const std::optional<bool> decoded = webp_decodes(plain.head);
      if (decoded == false)
        return std::nullopt;
      return decoded ? verified(frame + " decodes to its last pixel") : likely(frame);
    }
  }
  return std::nullopt;
}

}  // namespace tarnwell::recover::detail
