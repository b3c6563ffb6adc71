// The checks of deciphered compressed streams, each by the library that reads them: gzip
// (zlib: every member inflates, its CRC-32 and length match), bzip2 (libbz2: each block's CRC
// and the stream's) and xz (liblzma: each block's check, the index). A stream must end at the
// file's end; zeros after it are padding some tools leave. A part of a large file is decoded
// as far as it goes: sound data so far, but no check has been seen.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

// Output is decoded into this and dropped; past kMaxOutput bytes a stream is not followed.
constexpr std::size_t kChunk = 1 << 16;
constexpr std::uint64_t kMaxOutput = std::uint64_t{1} << 32;

struct Decoded {
  bool ended = false;       // the last stream ended, and only zeros follow it
  std::uint64_t bytes = 0;  // decoded so far
  int streams = 0;
};

bool zeros_from(std::span<const std::uint8_t> in, std::size_t at) {
  for (; at < in.size(); ++at) {
    if (in[at] != 0)
      return false;
  }
  return true;
}

// Each member in turn; false at broken data (a part of a file merely runs out).
bool gunzip(std::span<const std::uint8_t> in, Decoded& d) {
  std::size_t at = 0;
  std::vector<std::uint8_t> out(kChunk);
  while (at < in.size() && !(d.streams > 0 && zeros_from(in, at))) {
    z_stream z{};
    if (inflateInit2(&z, 31) != Z_OK)
      return false;
    z.next_in = const_cast<Bytef*>(in.data() + at);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size() - at, 1u << 30));
    int status = Z_OK;
    while (status == Z_OK && d.bytes < kMaxOutput) {
      z.next_out = out.data();
      z.avail_out = kChunk;
      status = inflate(&z, Z_NO_FLUSH);
      d.bytes += kChunk - z.avail_out;
      if (status == Z_BUF_ERROR && z.avail_in == 0)
        break;  // the input ran out
    }
    at = static_cast<std::size_t>(z.next_in - in.data());
    inflateEnd(&z);
    if (status != Z_STREAM_END)
      return status == Z_OK || status == Z_BUF_ERROR;
    ++d.streams;
  }
  d.ended = true;
  return true;
}

bool bunzip(std::span<const std::uint8_t> in, Decoded& d) {
  std::size_t at = 0;
  std::vector<char> out(kChunk);
  while (at < in.size() && !(d.streams > 0 && zeros_from(in, at))) {
    bz_stream z{};
    if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK)
      return false;
    z.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data() + at));
    z.avail_in = static_cast<unsigned>(std::min<std::size_t>(in.size() - at, 1u << 30));
    int status = BZ_OK;
    while (status == BZ_OK && d.bytes < kMaxOutput) {
      z.next_out = out.data();
      z.avail_out = kChunk;
      status = BZ2_bzDecompress(&z);
      d.bytes += kChunk - z.avail_out;
      if (status == BZ_OK && z.avail_in == 0 && z.avail_out != 0)
        break;  // the input ran out
    }
    at = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(z.next_in) - in.data());
    BZ2_bzDecompressEnd(&z);
    if (status != BZ_STREAM_END)
      return status == BZ_OK;
    ++d.streams;
  }
  d.ended = true;
  return true;
}

bool unxz(std::span<const std::uint8_t> in, Decoded& d, bool whole) {
  lzma_stream z = LZMA_STREAM_INIT;
  // Concatenated streams and the padding between them, as xz itself reads them.
  if (lzma_stream_decoder(&z, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
    return false;
  std::vector<std::uint8_t> out(kChunk);
  z.next_in = in.data();
  z.avail_in = in.size();
  lzma_ret status = LZMA_OK;
  while (status == LZMA_OK && d.bytes < kMaxOutput) {
    z.next_out = out.data();
    z.avail_out = kChunk;
    status = lzma_code(&z, z.avail_in == 0 && whole ? LZMA_FINISH : LZMA_RUN);
    d.bytes += kChunk - z.avail_out;
    if (status == LZMA_OK && z.avail_in == 0 && z.avail_out != 0 && !whole)
      break;
  }
  lzma_end(&z);
  if (status == LZMA_STREAM_END) {
    d.streams = 1;
    d.ended = z.avail_in == 0;
    return d.ended;
  }
  return status == LZMA_OK && !whole;
}

std::string size_words(std::uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The grade of what a decoder saw: the whole file decoded to its end with every check, or the
// first part of a large one decoding so far.
std::optional<Evidence> graded(const Plain& plain, bool sound, const Decoded& d,
                               std::string_view checks) {
  if (!sound)
    return std::nullopt;
  if (plain.whole()) {
    if (!d.ended)
      return std::nullopt;
    return verified((d.streams > 1 ? std::to_string(d.streams) + " streams decode" : "decodes") +
                    std::string(" to ") + size_words(d.bytes) + ", " + std::string(checks));
  }
  // A block that has not ended has shown no check: nothing is known but that it starts well.
  if (d.bytes == 0)
    return uncertain("the first " + size_words(plain.head.size()) + " start a stream soundly");
  return likely("the first " + size_words(plain.head.size()) + " decode to " + size_words(d.bytes) +
                " without a fault");
}

}  // namespace

std::optional<Evidence> check_gzip(const Plain& plain) {
  Decoded d;
  const bool sound = plain.head.size() > 18 && gunzip(plain.head, d);
  return graded(plain, sound, d, "CRC-32 and length valid");
}

std::optional<Evidence> check_bzip2(const Plain& plain) {
  Decoded d;
  const bool sound = plain.head.size() > 14 && bunzip(plain.head, d);
  return graded(plain, sound, d, "every block's CRC valid");
}

std::optional<Evidence> check_xz(const Plain& plain) {
  Decoded d;
  const bool sound = plain.head.size() > 32 && unxz(plain.head, d, plain.whole());
  return graded(plain, sound, d, "its check and index valid");
}

}  // namespace tarnwell::recover::detail
