// The checks of deciphered sound: WAV (RIFF chunks that fill the file, a format whose sizes
// agree), MIDI (chunks that fill the file, each track's events parsing to its end-of-track
// event at its last byte), MP3 (frames whose headers chain from the tag to the end), Ogg (pages
// that fill the file, each page's CRC) and FLAC (metadata blocks, then frames whose CRC-16s
// hold to the end of the file).
#include <array>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {

std::optional<Evidence> check_wav(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (!f.starts(0, "RIFF") || !f.starts(8, "WAVE"))
    return std::nullopt;
  // Recorders that could not go back to write the size leave it 0 or wrong; the chunks must
  // fill the file all the same.
  const bool sized = f.le(4, 4) + 8ull == f.size();
  const auto chunks = riff_chunks(f, 12, f.size());
  if (!chunks)
    return std::nullopt;
  std::optional<Chunk> format, data;
  for (const Chunk& c : *chunks) {
    if (f.starts(c.at, "fmt "))
      format = c;
    else if (f.starts(c.at, "data"))
      data = c;
  }
  if (!format || !data || format->size < 16)
    return std::nullopt;
  const std::uint64_t tag = f.le(format->body, 2), channels = f.le(format->body + 2, 2);
  const std::uint64_t rate = f.le(format->body + 4, 4), per_second = f.le(format->body + 8, 4);
  const std::uint64_t align = f.le(format->body + 12, 2), bits = f.le(format->body + 14, 2);
  if (channels == 0 || channels > 32 || rate == 0 || rate > 1'000'000 || align == 0)
    return std::nullopt;
  const bool pcm = tag == 1 || tag == 3 || tag == 0xFFFE;
  if (pcm && (align != channels * ((bits + 7) / 8) || per_second != rate * align ||
              data->size % align != 0))
    return std::nullopt;
  return Evidence{
      std::string(sized ? "RIFF chunks fill the file, "
                        : "RIFF chunks fill the file (its size in the header wrong), ") +
          std::to_string(channels) + (channels == 1 ? " channel at " : " channels at ") +
          std::to_string(rate) + " Hz" +
          (pcm ? ", " + std::to_string(data->size / align) + " frames" : ""),
      sized ? Grade::kVerified : Grade::kLikely};
}

namespace {

// A MIDI variable-length number at `at`; `at` moves past it.
std::optional<std::uint64_t> midi_number(const Bytes& f, std::uint64_t& at, std::uint64_t end) {
  std::uint64_t v = 0;
  for (int i = 0; i < 4 && at < end; ++i) {
    const int b = f.u8(at++);
    v = v << 7 | (b & 0x7F);
    if ((b & 0x80) == 0)
      return v;
  }
  return std::nullopt;
}

// The events of a track from `at` to `end`: true when its end-of-track event ends it exactly.
bool midi_track(const Bytes& f, std::uint64_t at, std::uint64_t end) {
  int status = 0;
  while (at < end) {
    if (!midi_number(f, at, end))
      return false;
    int b = f.u8(at);
    if (b >= 0x80) {
      ++at;
      if (b < 0xF0)
        status = b;
    } else if (status == 0) {
      return false;  // data with no status to run on
    } else {
      b = status;
    }
    if (b == 0xFF) {
      const int type = f.u8(at++);
      const auto length = midi_number(f, at, end);
      if (!length || at + *length > end)
        return false;
      at += *length;
      if (type == 0x2F)
        return *length == 0 && at == end;
    } else if (b == 0xF0 || b == 0xF7) {
      const auto length = midi_number(f, at, end);
      if (!length || at + *length > end)
        return false;
      at += *length;
    } else if (b >= 0xF0) {
      return false;
    } else {
      const int data = (b & 0xF0) == 0xC0 || (b & 0xF0) == 0xD0 ? 1 : 2;
      for (int i = 0; i < data; ++i) {
        if (at >= end || f.u8(at++) >= 0x80)
          return false;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<Evidence> check_midi(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  const std::uint32_t format = f.be(8, 2), tracks = f.be(10, 2);
  if (!f.starts(0, "MThd") || f.be(4, 4) != 6 || format > 2 || tracks == 0 ||
      (format == 0 && tracks != 1))
    return std::nullopt;
  std::uint64_t at = 14;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    const std::uint64_t length = f.be(at + 4, 4);
    if (!f.starts(at, "MTrk") || !f.has(at + 8, length) || !midi_track(f, at + 8, at + 8 + length))
      return std::nullopt;
    at += 8 + length;
  }
  if (at != f.size())
    return std::nullopt;
  return verified(std::to_string(tracks) + (tracks == 1 ? " track parses" : " tracks parse") +
                  " to its end-of-track event, the chunks fill the file");
}

namespace {

// No MPEG audio frame is longer (layer I at 448 kbit/s and 32 kHz takes about 1,700 bytes).
constexpr std::uint64_t kMaxFrame = 2048;

// The length of the MPEG audio frame whose header is at `at`, or 0 when none is there.
std::uint64_t mpeg_frame_length(const Bytes& f, std::uint64_t at) {
  const std::uint32_t h = f.be(at, 4);
  if (!f.has(at, 4) || (h >> 21) != 0x7FF)
    return 0;
  const auto field = [h](int shift, std::uint32_t mask) {
    return static_cast<int>(h >> shift & mask);
  };
  const int version = field(19, 3), layer = field(17, 3), bitrate = field(12, 15);
  const int rate = field(10, 3), padding = field(9, 1);
  if (version == 1 || layer == 0 || bitrate == 0 || bitrate == 15 || rate == 3)
    return 0;
  static constexpr int kRates[3] = {44100, 48000, 32000};
  static constexpr int kKbps[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  const bool mpeg1 = version == 3;
  const int l = 3 - layer;  // 0: layer I
  const std::uint64_t bps = kKbps[mpeg1 ? 0 : 1][l][bitrate] * 1000ull;
  const std::uint64_t hz = kRates[rate] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  if (l == 0)
    return (12 * bps / hz + padding) * 4;
  return (l == 2 && !mpeg1 ? 72 : 144) * bps / hz + padding;
}

}  // namespace

std::optional<Evidence> check_mp3(const Plain& plain) {
  const Bytes f(plain.head);
  std::uint64_t at = 0;
  if (f.starts(0, "ID3")) {
    std::uint64_t size = 0;
    for (int i = 6; i < 10; ++i) {
      if (f.u8(i) >= 0x80)
        return std::nullopt;
      size = size << 7 | f.u8(i);
    }
    at = 10 + size + ((f.u8(5) & 0x10) ? 10 : 0);
    while (at < f.size() && f.u8(at) == 0)
      ++at;  // padding a writer left after the tag
  }
  // A tag at the end: ID3 version 1, 128 bytes.
  const std::uint64_t end = plain.whole() && f.size() >= 128 && f.starts(f.size() - 128, "TAG")
                                ? f.size() - 128
                                : f.size();
  std::uint64_t frames = 0;
  while (at < end) {
    const std::uint64_t length = mpeg_frame_length(f, at);
    if (length < 4 || at + length > end)
      break;
    at += length;
    ++frames;
  }
  if (!plain.whole()) {
    // The first part of a large file: frames chained to where the part ends.
    if (frames < 16 || end - at > kMaxFrame)
      return std::nullopt;
    return likely("the first " + std::to_string(frames) + " audio frames follow each other");
  }
  if (at != end || frames < 2)
    return std::nullopt;
  return verified(std::to_string(frames) + " audio frames follow each other to the end");
}

namespace {

std::uint32_t ogg_crc(std::span<const std::uint8_t> page) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k)
        r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::uint8_t b = i >= 22 && i < 26 ? 0 : page[i];  // the CRC's own field counts as 0
    crc = crc << 8 ^ table[(crc >> 24 ^ b) & 0xFF];
  }
  return crc;
}

std::string ogg_codec(const Bytes& f, std::uint64_t packet) {
  if (f.starts(packet, "\x01vorbis"))
    return "Vorbis";
  if (f.starts(packet, "OpusHead"))
    return "Opus";
  if (f.starts(packet,
               "\x7F"
               "FLAC"))
    return "FLAC";
  if (f.starts(packet, "Speex"))
    return "Speex";
  return "";
}

}  // namespace

std::optional<Evidence> check_ogg(const Plain& plain) {
  const Bytes f(plain.head);
  std::uint64_t at = 0, pages = 0;
  std::string codec;
  while (at < f.size()) {
    const int segments = f.u8(at + 26);
    std::uint64_t body = 0;
    for (int i = 0; i < segments; ++i)
      body += f.u8(at + 27 + i);
    const std::uint64_t length = 27 + segments + body;
    if (!plain.whole() && !f.has(at, length) && pages >= 4)
      return likely("the first " + std::to_string(pages) + " pages sound, every page's CRC valid");
    if (!f.starts(at, std::string_view("OggS\0", 5)) || !f.has(at, length) ||
        ogg_crc(f.slice(at, length)) != f.le(at + 22, 4))
      return std::nullopt;
    if (pages == 0)
      codec = ogg_codec(f, at + 27 + segments);
    at += length;
    ++pages;
  }
  if (!plain.whole())
    return std::nullopt;
  return verified(std::to_string(pages) + " pages fill the file, every page's CRC valid" +
                  (codec.empty() ? "" : " (" + codec + ")"));
}

namespace {

std::uint8_t crc8(std::span<const std::uint8_t> data) {
  std::uint8_t crc = 0;
  for (std::uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = static_cast<std::uint8_t>(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
  }
  return crc;
}

std::uint16_t crc16_step(std::uint16_t crc, std::uint8_t b) {
  crc ^= static_cast<std::uint16_t>(b << 8);
  for (int k = 0; k < 8; ++k)
    crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x8005 : crc << 1);
  return crc;
}

// Whether a FLAC frame header starts at `at`: its sync code, fields that can be, its CRC-8.
bool flac_frame_header(const Bytes& f, std::uint64_t at) {
  if (f.u8(at) != 0xFF || (f.u8(at + 1) & 0xFE) != 0xF8)
    return false;
  const int sizes = f.u8(at + 2), layout = f.u8(at + 3);
  if ((sizes >> 4) == 0 || (sizes & 15) == 15 || (layout >> 4) > 10 || (layout & 1) != 0 ||
      (layout >> 1 & 7) == 3 || (layout >> 1 & 7) == 7)
    return false;
  std::uint64_t p = at + 4;
  const int first = f.u8(p++);
  int more = first < 0x80    ? 0
             : first >= 0xFE ? 6
             : first >= 0xFC ? 5
             : first >= 0xF8 ? 4
             : first >= 0xF0 ? 3
             : first >= 0xE0 ? 2
             : first >= 0xC0 ? 1
                             : -1;
  if (more < 0)
    return false;
  for (; more > 0; --more) {
    if ((f.u8(p++) & 0xC0) != 0x80)
      return false;
  }
  const int block = sizes >> 4, rate = sizes & 15;
  p += block == 6 ? 1 : block == 7 ? 2 : 0;
  p += rate == 12 ? 1 : rate == 13 || rate == 14 ? 2 : 0;
  return f.has(at, p - at + 1) && crc8(f.slice(at, p - at)) == f.u8(p);
}

}  // namespace

std::optional<Evidence> check_flac(const Plain& plain) {
  const Bytes f(plain.head);
  if (!f.starts(0, "fLaC") || (f.u8(4) & 0x7F) != 0 || f.be(5, 3) != 34)
    return std::nullopt;
  std::uint64_t at = 4;
  for (bool last = false; !last;) {
    const int type = f.u8(at) & 0x7F;
    last = (f.u8(at) & 0x80) != 0;
    at += 4 + f.be(at + 1, 3);
    if (type == 127 || !f.has(at, 0))
      return std::nullopt;
  }
  const std::uint32_t rate = f.be(18, 3) >> 4;
  if (rate == 0 || !flac_frame_header(f, at))
    return std::nullopt;
  // A frame ends where the CRC-16 of its bytes, its own two last bytes included, comes to 0
  // and the next frame's header, or the end of the file, follows.
  std::uint64_t frames = 0;
  std::uint16_t crc = 0;
  for (std::uint64_t p = at; p < f.size(); ++p) {
    crc = crc16_step(crc, f.u8(p));
    if (crc == 0 && p + 1 - at >= 6 && (p + 1 == f.size() || flac_frame_header(f, p + 1))) {
      ++frames;
      at = p + 1;
    }
  }
  if (!plain.whole() && frames >= 4)
    return likely("the first " + std::to_string(frames) + " frames' CRC-16s valid");
  if (!plain.whole() || at != f.size() || frames == 0)
    return std::nullopt;
  return verified(std::to_string(frames) + " frames at " + std::to_string(rate) +
                  " Hz, every frame's CRC-16 valid to the end of the file");
}

}  // namespace tarnwell::recover::detail
