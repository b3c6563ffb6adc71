// The check of a deciphered JPEG: segments in order, and the entropy-coded data of every scan
// decoding block for block to its last MCU, baseline, extended and progressive alike (the
// progressive scans keep which coefficients each block has so far, since a refinement reads a
// bit for each of them). Bytes after the end-of-image marker are allowed: cameras and editors
// leave them.
#include <algorithm>
#include <array>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

// A Huffman table: the codes of each length in order, as a decoder walks them.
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
      const int b = f_.u8(at_);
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
  // Past a restart marker, which begins on a byte of its own.
  bool restart() {
    have_ = 0;
    if (f_.u8(at_) != 0xFF || f_.u8(at_ + 1) < 0xD0 || f_.u8(at_ + 1) > 0xD7)
      return false;
    at_ += 2;
    return true;
  }
  std::uint64_t at() const { return at_; }

 private:
  const Bytes& f_;
  std::uint64_t at_;
  int byte_ = 0, have_ = 0;
};

struct Component {
  int id = 0, h = 1, v = 1;
  std::uint64_t blocks_wide = 0, blocks_high = 0;  // of the component alone
  std::vector<std::uint64_t> nonzero;              // per block, AC coefficients 1-63 so far
};

struct Frame {
  std::array<Huffman, 4> dc{}, ac{};
  std::vector<Component> components;
  std::uint32_t width = 0, height = 0, restart = 0;
  int hmax = 1, vmax = 1;
  bool progressive = false;
  int scans = 0;
};

// One scan's parameters: its components with their tables, the band of coefficients
// (start-end) and the bit position of successive approximation (high, low).
struct Scan {
  struct Part {
    Component* c;
    const Huffman* dc;
    const Huffman* ac;
  };
  std::vector<Part> parts;
  int start = 0, end = 63, high = 0, low = 0;
  std::uint64_t eob_run = 0;
};

bool read_frame(const Bytes& f, std::uint64_t body, std::uint32_t length, Frame& j) {
  j.height = f.be(body + 1, 2);
  j.width = f.be(body + 3, 2);
  const int n = f.u8(body + 5);
  if (!j.components.empty() || n < 1 || n > 4 || length != 8u + 3u * n || j.width == 0 ||
      j.height == 0)
    return false;
  for (int i = 0; i < n; ++i) {
    const int hv = f.u8(body + 7 + 3 * i);
    Component c{f.u8(body + 6 + 3 * i), hv >> 4, hv & 15, 0, 0, {}};
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4)
      return false;
    j.hmax = std::max(j.hmax, c.h);
    j.vmax = std::max(j.vmax, c.v);
    j.components.push_back(std::move(c));
  }
  for (Component& c : j.components) {
    const std::uint64_t cw = (static_cast<std::uint64_t>(j.width) * c.h + j.hmax - 1) / j.hmax;
    const std::uint64_t ch = (static_cast<std::uint64_t>(j.height) * c.v + j.vmax - 1) / j.vmax;
    c.blocks_wide = (cw + 7) / 8;
    c.blocks_high = (ch + 7) / 8;
    if (j.progressive)
      c.nonzero.assign(c.blocks_wide * c.blocks_high, 0);
  }
  return true;
}

bool read_tables(const Bytes& f, std::uint64_t body, std::uint64_t end, Frame& j) {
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

// The scan header at `body`; nullopt when it names what is not there or what cannot be.
std::optional<Scan> read_scan(const Bytes& f, std::uint64_t body, std::uint32_t length, Frame& j) {
  const int n = f.u8(body);
  if (j.components.empty() || n < 1 || n > 4 || length != 6u + 2u * n)
    return std::nullopt;
  Scan scan;
  for (int i = 0; i < n; ++i) {
    const int id = f.u8(body + 1 + 2 * i), tables = f.u8(body + 2 + 2 * i);
    const auto c = std::find_if(j.components.begin(), j.components.end(),
                                [id](const Component& k) { return k.id == id; });
    if (c == j.components.end() || (tables >> 4) > 3 || (tables & 15) > 3)
      return std::nullopt;
    scan.parts.push_back({&*c, &j.dc[tables >> 4], &j.ac[tables & 15]});
  }
  const std::uint64_t p = body + 1 + 2 * n;
  scan.start = f.u8(p);
  scan.end = f.u8(p + 1);
  scan.high = f.u8(p + 2) >> 4;
  scan.low = f.u8(p + 2) & 15;
  const bool dc = scan.start == 0;
  if (!j.progressive) {
    if (scan.start != 0 || scan.end != 63 || scan.high != 0 || scan.low != 0)
      return std::nullopt;
  } else if ((dc && scan.end != 0) || (!dc && (scan.end < scan.start || scan.end > 63 || n != 1)) ||
             scan.low > 13 || (scan.high != 0 && scan.high != scan.low + 1)) {
    return std::nullopt;
  }
  for (const auto& part : scan.parts) {
    const bool needs_dc = dc && scan.high == 0, needs_ac = !dc || !j.progressive;
    if ((needs_dc && !part.dc->defined) || (needs_ac && !part.ac->defined))
      return std::nullopt;
  }
  return scan;
}

// A block of a sequential scan: the DC difference, then run-length coded AC coefficients.
bool sequential_block(ScanBits& in, const Scan::Part& part) {
  const int size = in.decode(*part.dc);
  if (size < 0 || size > 11 || in.bits(size) < 0)
    return false;
  for (int k = 1; k < 64;) {
    const int rs = in.decode(*part.ac);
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

bool dc_block(ScanBits& in, const Scan& scan, const Scan::Part& part) {
  if (scan.high != 0)
    return in.bit() >= 0;  // one more bit of the coefficient
  const int size = in.decode(*part.dc);
  return size >= 0 && size <= 11 && in.bits(size) >= 0;
}

// The first pass over a band: coefficients and runs of blocks that end early.
bool ac_first_block(ScanBits& in, Scan& scan, std::uint64_t& nonzero) {
  if (scan.eob_run > 0) {
    --scan.eob_run;
    return true;
  }
  for (int k = scan.start; k <= scan.end; ++k) {
    const int rs = in.decode(*scan.parts[0].ac);
    if (rs < 0)
      return false;
    const int run = rs >> 4, s = rs & 15;
    if (s == 0) {
      if (run == 15) {
        k += 15;
        continue;
      }
      const int extra = run == 0 ? 0 : in.bits(run);
      if (extra < 0)
        return false;
      scan.eob_run = (std::uint64_t{1} << run) + extra - 1;
      return true;
    }
    k += run;
    if (k > scan.end || in.bits(s) < 0)
      return false;
    nonzero |= std::uint64_t{1} << k;
  }
  return true;
}

// Reads a correction bit for each coefficient of the band already nonzero, from `k`, until
// `zeros` zero coefficients have been passed and the next zero is reached; returns where.
int refine_until_zero(ScanBits& in, const Scan& scan, std::uint64_t nonzero, int k, int zeros) {
  for (; k <= scan.end; ++k) {
    if (nonzero >> k & 1) {
      if (in.bit() < 0)
        return -1;
    } else if (--zeros < 0) {
      return k;
    }
  }
  return k;
}

// A refinement pass over a band: a bit for each coefficient already nonzero, new coefficients
// of magnitude one among the zeros.
bool ac_refine_block(ScanBits& in, Scan& scan, std::uint64_t& nonzero) {
  int k = scan.start;
  if (scan.eob_run == 0) {
    for (; k <= scan.end; ++k) {
      const int rs = in.decode(*scan.parts[0].ac);
      if (rs < 0)
        return false;
      const int run = rs >> 4, s = rs & 15;
      if (s == 0 && run != 15) {
        const int extra = run == 0 ? 0 : in.bits(run);
        if (extra < 0)
          return false;
        scan.eob_run = (std::uint64_t{1} << run) + extra;
        break;
      }
      if (s > 1 || (s == 1 && in.bit() < 0))
        return false;
      k = refine_until_zero(in, scan, nonzero, k, run);
      if (k < 0 || (s == 1 && k > scan.end))
        return false;
      if (s == 1)
        nonzero |= std::uint64_t{1} << k;
    }
  }
  if (scan.eob_run > 0) {
    if (refine_until_zero(in, scan, nonzero, k, 64) < 0)
      return false;
    --scan.eob_run;
  }
  return true;
}

bool scan_block(ScanBits& in, Scan& scan, const Frame& j, Component& c, std::uint64_t block) {
  if (!j.progressive)
    return sequential_block(in, scan.parts[0]);
  if (scan.start == 0)
    return false;  // DC scans are decoded part by part in the MCU
  std::uint64_t& nonzero = c.nonzero[block];
  return scan.high == 0 ? ac_first_block(in, scan, nonzero) : ac_refine_block(in, scan, nonzero);
}

// One MCU of a scan of several components: each component's blocks of the MCU in turn.
bool interleaved_mcu(ScanBits& in, const Scan& scan, const Frame& j) {
  for (const auto& part : scan.parts) {
    for (int b = 0; b < part.c->h * part.c->v; ++b) {
      const bool sound = j.progressive ? dc_block(in, scan, part) : sequential_block(in, part);
      if (!sound)
        return false;
    }
  }
  return true;
}

// Decodes the scan whose header is at `body`; `at` moves to the marker after its data.
// Returns the count of MCUs, 0 when the data does not decode.
std::uint64_t decode_scan(const Bytes& f, std::uint64_t body, std::uint32_t length, Frame& j,
                          std::uint64_t& at) {
  auto scan = read_scan(f, body, length, j);
  if (!scan)
    return 0;
  const bool single = scan->parts.size() == 1;
  Component& c = *scan->parts[0].c;
  const std::uint64_t mcus = single ? c.blocks_wide * c.blocks_high
                                    : ((j.width + 8 * j.hmax - 1) / (8 * j.hmax)) *
                                          ((j.height + 8 * j.vmax - 1) / (8 * j.vmax));
  ScanBits in(f, body + length - 2);
  for (std::uint64_t m = 0; m < mcus; ++m) {
    if (j.restart != 0 && m > 0 && m % j.restart == 0) {
      if (!in.restart())
        return 0;
      scan->eob_run = 0;
    }
    bool sound = false;
    if (!single)
      sound = interleaved_mcu(in, *scan, j);
    else if (j.progressive && scan->start == 0)
      sound = dc_block(in, *scan, scan->parts[0]);
    else
      sound = scan_block(in, *scan, j, c, m);
    if (!sound)
      return 0;
  }
  // What is left of the last byte is padding; the next marker follows at once.
  at = in.at();
  return mcus;
}

bool unsupported_frame(int marker) {
  // Lossless, hierarchical and arithmetic-coded frames are not decoded here.
  return marker == 0xC3 || (marker >= 0xC5 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC);
}

// The segments from the start of the image to its end marker; the offset just past that.
std::optional<std::uint64_t> read_segments(const Bytes& f, Frame& j) {
  std::uint64_t at = 2;
  for (;;) {
    if (f.u8(at) != 0xFF)
      return std::nullopt;
    while (f.u8(at + 1) == 0xFF && f.has(at + 2, 1))
      ++at;  // fill bytes before a marker
    const int marker = f.u8(at + 1);
    at += 2;
    if (marker == 0xD9)
      return at;
    const std::uint32_t length = f.be(at, 2);
    if (length < 2 || !f.has(at, length) || unsupported_frame(marker))
      return std::nullopt;
    const std::uint64_t body = at + 2, end = at + length;
    bool sound = true;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      j.progressive = marker == 0xC2;
      sound = read_frame(f, body, length, j);
    } else if (marker == 0xC4) {
      sound = read_tables(f, body, end, j);
    } else if (marker == 0xDD) {
      j.restart = f.be(body, 2);
    }
    at = end;
    if (marker == 0xDA) {
      sound = decode_scan(f, body, length, j, at) > 0;
      ++j.scans;
    }
    if (!sound)
      return std::nullopt;
  }
}

}  // namespace

std::optional<Evidence> check_jpeg(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (f.u8(0) != 0xFF || f.u8(1) != 0xD8)
    return std::nullopt;
  Frame j;
  const auto end = read_segments(f, j);
  if (!end || j.scans == 0)
    return std::nullopt;
  std::string words =
      (j.progressive ? std::to_string(j.scans) + " progressive scans decode"
                     : std::string(j.scans == 1 ? "the scan decodes" : "every scan decodes")) +
      " to the last block of " + std::to_string(j.width) + " x " + std::to_string(j.height);
  if (*end < f.size())
    words += "; " + std::to_string(f.size() - *end) + " bytes follow the end of the image";
  return verified(std::move(words));
}

}  // namespace tarnwell::recover::detail
