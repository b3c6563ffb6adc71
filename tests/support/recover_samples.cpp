#include "support/recover_samples.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <string_view>

namespace tarnwell::recover::samples {
namespace {

// Words that stand here more than once are drawn more often: "the" has three entries and so three
// times the chance of "river". Each entry must begin with a lower-case letter, because sentence()
// makes capitals by plain arithmetic.
constexpr std::string_view kWords[] = {
    "garden",  "river",   "window",  "morning", "evening",  "letter",  "market",   "station",
    "winter",  "summer",  "village", "teacher", "engine",   "number",  "paper",    "table",
    "kitchen", "doctor",  "bridge",  "answer",  "question", "picture", "country",  "company",
    "family",  "history", "problem", "service", "system",   "program", "report",   "minute",
    "office",  "street",  "money",   "people",  "water",    "house",   "school",   "friend",
    "brother", "sister",  "mother",  "father",  "quickly",  "slowly",  "always",   "never",
    "often",   "again",   "later",   "almost",  "already",  "bright",  "small",    "large",
    "early",   "quiet",   "heavy",   "light",   "green",    "yellow",  "careful",  "open",
    "close",   "write",   "read",    "carry",   "bring",    "follow",  "remember", "forget",
    "build",   "the",     "the",     "the",     "a",        "a",       "of",       "of",
    "and",     "and",     "to",      "to",      "in",       "in",      "is",       "was",
    "that",    "it",      "for",     "on",      "with",     "as",      "at",       "by",
    "from",    "this",    "they",    "we",      "had",      "not",     "but",      "all",
    "were",    "when",    "there",   "which",   "their",    "said",    "each",     "she",
    "he",      "would",   "about",   "many",    "then",     "them",    "these",    "some",
    "her",     "his",     "into",    "has",     "two",      "more",    "could",    "been",
    "than",    "first",   "who",     "its",     "now",      "over",    "down",     "only",
    "way",     "after",   "before",  "under",   "through",  "because", "while",    "every",
    "other",   "should"};
// The accented letters are single code page 437 bytes. One name uses the octal escape \244 because
// a hex escape would swallow the letter "a" after it as another digit.
constexpr std::string_view kNames[] = {"Caf\x82",     "M\x81ller", "Se\xA4or",  "Fran\x87ois",
                                       "G\x94teborg", "J\x94rg",   "\x86sa",    "Z\x81rich",
                                       "Ren\x82",     "Bj\x94rk",  "Espa\244a", "K\x94nig"};

// Draws 5 to 15 words, joins them with spaces or now and then a comma, and ends with a full stop
// or a question mark.
std::string sentence(std::mt19937& rng) {
  std::string s;
  const int words = 5 + static_cast<int>(rng() % 11);
  for (int w = 0; w < words; ++w) {
    std::string word(kWords[rng() % std::size(kWords)]);
    if (w == 0)
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (w > 0)
      s += rng() % 9 == 0 ? ", " : " ";
    // This comes after the capital is set and replaces the whole word, so a sentence can also
    // begin with a number from 0 to 1999.
    if (rng() % 23 == 0)
      word = std::to_string(rng() % 2000);
    s += word;
  }
  s += rng() % 7 == 0 ? "?" : ".";
  return s;
}

// Prose wrapped at about 70 columns, `eol` after each line.
std::string prose(std::mt19937& rng, std::size_t size, std::string_view eol, bool names) {
  std::string out, line;
  // The unfinished line is not returned, and the 80 extra make up for it: it holds at most 71
  // characters, so the result has at least size + 9. text() relies on that surplus when it cuts to
  // length.
  while (out.size() + line.size() < size + 80) {
    std::string s = sentence(rng);
    // The name goes in before the closing punctuation mark. When names is false the test stops
    // before the draw, so the generator is not moved on.
    if (names && rng() % 3 == 0)
      s.insert(s.size() - 1, std::string(" in ") + std::string(kNames[rng() % std::size(kNames)]));
    // Cuts the sentence after each space, so a piece keeps its trailing space: "the river." gives
    // "the " and "river.". A wrapped line therefore ends in a space before its eol.
    for (std::size_t at = 0; at < s.size();) {
      std::size_t next = s.find(' ', at);
      next = next == std::string::npos ? s.size() : next + 1;
      if (line.size() + (next - at) > 70) {
        out += line;
        out += eol;
        line.clear();
      }
      line.append(s, at, next - at);
      at = next;
    }
    if (line.size() > 0 && line.back() != ' ')
      line += ' ';
    // About one sentence in six closes a paragraph; the second eol makes the empty line.
    if (rng() % 6 == 0) {
      out += line;
      out += eol;
      out += eol;
      line.clear();
    }
  }
  return out;
}

// Draws a three-row box around the start of a random sentence, cut to 30 characters with a space
// on each side.
std::string banner(std::mt19937& rng) {
  std::string title(1, ' ');
  title += sentence(rng).substr(0, 30);
  title += ' ';
  // One bar character for each title character, so the corners line up with the sides.
  const std::string bar(title.size(), '\xCD');
  std::string b;
  for (const std::string& part : {std::string("\xC9"), bar, std::string("\xBB\r\n\xBA"), title,
                                  std::string("\xBA\r\n\xC8"), bar, std::string("\xBC\r\n")})
    b += part;
  return b;
}

// Little-endian, low byte first; bits above the sixteenth are dropped.
void put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void put64(Bytes& b, std::uint64_t v) {
  put32(b, static_cast<std::uint32_t>(v));
  put32(b, static_cast<std::uint32_t>(v >> 32));
}
// Big-endian, as PNG stores its lengths and checksums.
void put_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8)
    b.push_back(static_cast<std::uint8_t>(v >> s));
}
// A literal passed directly ends at its first zero byte. Callers whose bytes contain zeros pass a
// string_view with an explicit length.
void put(Bytes& b, std::string_view s) {
  b.insert(b.end(), s.begin(), s.end());
}
// Overwrites four bytes that are already there, low byte first; it does not grow b, so at + 3 must
// lie inside it.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Sums from `from` to the end of b, which lets the PNG writer leave out the length field in front
// of a chunk.
std::uint32_t crc(const Bytes& b, std::size_t from = 0) {
  return static_cast<std::uint32_t>(crc32(0L, b.data() + from, static_cast<uInt>(b.size() - from)));
}

// zlib (window_bits 15) or raw deflate (-15).
Bytes deflated(const Bytes& in, int window_bits) {
  // The zeroed allocator fields make zlib use its own allocation functions.
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  // The bound is zlib's worst case for this input and these settings, so one call with Z_FINISH
  // has room for the whole stream.
  Bytes out(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer from the bound to the bytes really written.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Pixels with some smooth structure, each value below `colours`.
Bytes picture(std::mt19937& rng, int width, int height, int colours) {
  Bytes p;
  // The steps at which the value rises across and down. With a = 2 and b = 3, the pixel at x = 5,
  // y = 7 is 5/2 + 7/3 = 4, or 5 for about one pixel in eleven, taken modulo colours.
  const int a = 1 + static_cast<int>(rng() % 5), b = 1 + static_cast<int>(rng() % 7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      p.push_back(static_cast<std::uint8_t>(((x / a + y / b) + (rng() % 11 == 0)) % colours));
  }
  return p;
}

// GIF's LZW: codes of growing width, least significant bit first.
Bytes lzw(const Bytes& pixels, int min_size) {
  // The two codes after the plain pixel values are reserved. With min_size 4, pixels are 0 to 15,
  // clear is 16, end is 17, the first table entry is 18 and codes start at 5 bits.
  const int clear = 1 << min_size, end = clear + 1;
  Bytes out;
  std::uint32_t bits = 0;
  int have = 0, size = min_size + 1;
  // New bits go in above those still waiting. At most 7 wait between calls and a code has at most
  // 12, so 32 bits are enough.
  const auto emit = [&](int code) {
    bits |= static_cast<std::uint32_t>(code) << have;
    have += size;
    while (have >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      have -= 8;
    }
  };
  std::map<std::pair<int, int>, int> table;
  int next = end + 1;
  emit(clear);
  // Minus one means that no string has been started yet.
  int prefix = -1;
  for (std::uint8_t px : pixels) {
    if (prefix < 0) {
      prefix = px;
      continue;
    }
    // As long as the string plus this pixel is in the table, the match grows and nothing is
    // written.
    const auto it = table.find({prefix, px});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    emit(prefix);
    // Numbers are given out in order. With min_size 4 the fifteenth code written adds entry 32,
    // and the codes after it take 6 bits instead of 5.
    table[{prefix, px}] = next++;
    // The decoder widens its codes one code later than the table grows here.
    if (next - 1 == (1 << size) && size < 12)
      ++size;
    // Starts the table afresh before number 4095 is given out, so no code outgrows 12 bits. The
    // clear code still goes out at the old width; the size falls back after it.
    if (next == 4095) {
      emit(clear);
      table.clear();
      next = end + 1;
      size = min_size + 1;
    }
    // The pixel that broke the match was not written, so it opens the next string.
    prefix = px;
  }
  // Writes the string still open at the end. There must be at least one pixel, or prefix would
  // still be -1; gif() passes at least 20 by 10.
  emit(prefix);
  // The decoder adds an entry for that last code too, and may widen before the end code.
  if (next == (1 << size) && size < 12)
    ++size;
  // For example, with min_size 4 and next at 32, the code just written was the fifteenth: the
  // decoder fills entry 31 with it and reads this one as 6 bits.
  emit(end);
  if (have > 0)
    out.push_back(static_cast<std::uint8_t>(bits));
  return out;
}

// JPEG entropy-coded bits, most significant first, 0xFF followed by a stuffed 0.
struct BitWriter {
  Bytes out;
  std::uint32_t acc = 0;
  int have = 0;
  // Writes the low n bits of value, highest first, and ignores those above, so a caller may pass a
  // whole random number. With n = 0 nothing is written.
  void put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      acc = acc << 1 | ((value >> i) & 1);
      if (++have == 8) {
        out.push_back(static_cast<std::uint8_t>(acc));
        // In the coded data 0xFF would announce a marker; the zero after it tells the decoder that
        // it is data.
        if (acc == 0xFF)
          out.push_back(0);
        acc = 0;
        have = 0;
      }
    }
  }
  // Fills the last byte with ones, and does nothing when the bits already end on a byte. Until it
  // has run, up to 7 bits are still missing from out.
  void finish() {
    while (have != 0)
      put(1, 1);
  }
};

// The length is big-endian and counts its own two bytes but not the marker: the JFIF body of 14
// bytes is written with length 16.
void segment(Bytes& b, int marker, const Bytes& body) {
  b.push_back(0xFF);
  b.push_back(static_cast<std::uint8_t>(marker));
  const auto length = static_cast<std::uint32_t>(body.size() + 2);
  b.push_back(static_cast<std::uint8_t>(length >> 8));
  b.push_back(static_cast<std::uint8_t>(length));
  b.insert(b.end(), body.begin(), body.end());
}

}  // namespace

Bytes text(TextKind kind, std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string t;
  switch (kind) {
    case TextKind::kEnglish:
      t = prose(rng, size, "\n", false);
      break;
    case TextKind::kDos:
      t = prose(rng, size, "\r\n", false);
      break;
    case TextKind::kDosBoxed:
      t = banner(rng) + prose(rng, size / 2, "\r\n", true) + banner(rng) +
          prose(rng, size / 2, "\r\n", true);
      break;
  }
  // prose() returns more than it is asked for, so this cuts the text and does not pad it with zero
  // bytes.
  t.resize(size);
  if (kind != TextKind::kEnglish) {
    while (!t.empty() && (t.back() == '\r'))
      t.pop_back();
    // Leaves one place for the end mark, which brings the text to exactly size bytes. For the two
    // DOS kinds size must be at least 1, since size - 1 would wrap round at zero.
    t.resize(size - 1, ' ');
    t += '\x1A';
  }
  return bytes_of(t);
}

Bytes png(std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int width = 24 + static_cast<int>(rng() % 40), height = 16 + static_cast<int>(rng() % 30);
  const Bytes grey = picture(rng, width, height, 256);
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(1);  // filter: difference to the left
    // These bytes are differences, which a decoder adds up modulo 256, so any value makes a legal
    // row. A grey of 3 gives 21, 42 and 63 for the three channels.
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c)
        raw.push_back(static_cast<std::uint8_t>(grey[y * width + x] * (c + 1) * 7));
    }
  }
  Bytes f;
  put(f, "\x89PNG\r\n\x1A\n");
  const auto chunk = [&](std::string_view type, const Bytes& data) {
    put_be32(f, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    const std::size_t from = f.size();
    put(f, type);
    f.insert(f.end(), data.begin(), data.end());
    put_be32(f, crc(f, from));
  };
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlacing.
  for (int v : {8, 2, 0, 0, 0})
    ihdr.push_back(static_cast<std::uint8_t>(v));
  chunk("IHDR", ihdr);
  // The explicit 41 keeps the zero byte between the keyword and its text; without it the string
  // would end after "Comment".
  chunk("tEXt", bytes_of(std::string("Comment\0made for the keyword search tests", 41)));
  chunk("IDAT", deflated(raw, 15));
  chunk("IEND", {});
  return f;
}

Bytes zip(std::uint32_t seed) {
  std::mt19937 rng(seed);
  struct Entry {
    std::string name;
    Bytes data;
    bool deflate;
  };
  // A braced list is evaluated from left to right, so the draws for the sizes and the table come
  // in a fixed order.
  const std::vector<Entry> entries = {
      {"README.TXT", text(TextKind::kDos, 600 + rng() % 900, seed), true},
      {"DATA/TABLE.BIN", picture(rng, 64, 8, 16), false},
      {"NOTES.TXT", text(TextKind::kEnglish, 300 + rng() % 400, seed + 1), true}};
  Bytes f, directory;
  for (const Entry& e : entries) {
    // Zip members hold raw deflate data without the zlib header, hence -15; the table is stored as
    // it is, with method 0.
    const Bytes stored = e.deflate ? deflated(e.data, -15) : e.data;
    // The checksum is of the uncompressed data, for deflated entries too.
    const std::uint32_t sum = crc(e.data);
    // Where this entry's local header begins; the central directory points back to it.
    const auto local = static_cast<std::uint32_t>(f.size());
    put(f, "PK\x03\x04");
    put16(f, 20);
    put16(f, 0);
    put16(f, e.deflate ? 8 : 0);
    put32(f, 0x5A2B4C00u + (rng() & 0xFF));  // time and date
    put32(f, sum);
    put32(f, static_cast<std::uint32_t>(stored.size()));
    put32(f, static_cast<std::uint32_t>(e.data.size()));
    put16(f, static_cast<std::uint32_t>(e.name.size()));
    put16(f, 0);
    put(f, e.name);
    f.insert(f.end(), stored.begin(), stored.end());

    // The directory is gathered in a buffer of its own during the same pass, since it must follow
    // the last entry in the file.
    put(directory, "PK\x01\x02");
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, e.deflate ? 8 : 0);
    put32(directory, 0x5A2B4C00u);
    put32(directory, sum);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, static_cast<std::uint32_t>(e.data.size()));
    put16(directory, static_cast<std::uint32_t>(e.name.size()));
    for (int i = 0; i < 4; ++i)
      put16(directory, 0);  // extra, comment, disk, internal attributes
    put32(directory, 0);
    put32(directory, local);
    put(directory, e.name);
  }
  // Must be read before the directory is appended, as the end record needs the offset at which the
  // directory starts.
  const auto at = static_cast<std::uint32_t>(f.size());
  f.insert(f.end(), directory.begin(), directory.end());
  put(f, "PK\x05\x06");
  put32(f, 0);
  // The count goes in twice: entries on this disk and entries in all.
  put16(f, static_cast<std::uint32_t>(entries.size()));
  put16(f, static_cast<std::uint32_t>(entries.size()));
  put32(f, static_cast<std::uint32_t>(directory.size()));
  put32(f, at);
  put16(f, 0);
  return f;
}

Bytes gif(std::uint32_t seed) {
  std::mt19937 rng(seed);
  const int width = 20 + static_cast<int>(rng() % 50), height = 10 + static_cast<int>(rng() % 40);
  Bytes f;
  put(f, "GIF89a");
  put16(f, width);
  put16(f, height);
  // The high bit says that a global table follows, and the low three bits give its size as 2 to
  // the power 3 + 1.
  f.push_back(0x80 | 0x03);  // global table of 16 colours
  f.push_back(0);
  f.push_back(0);
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 3; ++k)
      f.push_back(static_cast<std::uint8_t>(c * 16 + k * 5));
  }
  put(f, "\x21\xFE");  // a comment extension
  put(f,
      "\x0A"
      "made here.");
  f.push_back(0);
  f.push_back(0x2C);
  put16(f, 0);
  put16(f, 0);
  put16(f, width);
  put16(f, height);
  f.push_back(0);
  f.push_back(4);  // minimum code size
  const Bytes data = lzw(picture(rng, width, height, 16), 4);
  // A data block's length is one byte, so the stream is split: 600 bytes become blocks of 255, 255
  // and 90.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    f.push_back(static_cast<std::uint8_t>(n));
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
    f.insert(f.end(), from, from + static_cast<std::ptrdiff_t>(n));
  }
  // A block of length zero ends the image data, and 0x3B ends the file.
  f.push_back(0);
  f.push_back(0x3B);
  return f;
}

Bytes pdf(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string content = "BT /F1 12 Tf 72 720 Td 14 TL\n";
  const Bytes words = text(TextKind::kEnglish, 400 + rng() % 800, seed);
  std::string line;
  // Each full line becomes a string for the ' operator, which moves down by the leading set with
  // TL and shows it. Brackets and backslashes are left out because they would need escaping, and
  // words after the last line feed are not written.
  for (std::uint8_t c : words) {
    if (c == '\n') {
      content += "(" + line + ") '\n";
      line.clear();
    } else if (c != '(' && c != ')' && c != '\\') {
      line += static_cast<char>(c);
    }
  }
  content += "ET\n";
  const Bytes packed = deflated(bytes_of(content), 15);
  std::string f = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> at;
  // An object's number is its place in the order of these calls. The references such as "4 0 R"
  // are written out by hand, so the five calls must keep their order.
  const auto object = [&](const std::string& body) {
    at.push_back(f.size());
    f += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>");
  object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
         std::string(packed.begin(), packed.end()) + "\nendstream");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::size_t xref = f.size();
  // The table has one entry more than there are objects, because object 0 is the head of the free
  // list.
  f += "xref\n0 " + std::to_string(at.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : at) {
    // A cross-reference entry is exactly 20 bytes, with the space before the line feed counted;
    // the 21st holds the terminating zero.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    f += entry;
  }
  f += "trailer\n<< /Size " + std::to_string(at.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return bytes_of(f);
}

Bytes jpeg(std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Both sides are multiples of 8, from 16 by 8 up to 48 by 32, so the image is a whole number of
  // blocks.
  const int width = 16 + 8 * static_cast<int>(rng() % 5),
            height = 8 + 8 * static_cast<int>(rng() % 4);
  Bytes f = {0xFF, 0xD8};
  segment(f, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  // The leading zero means 8-bit values for table 0; the 64 divisors then rise from 1 to 16.
  Bytes quant = {0};
  for (int i = 0; i < 64; ++i)
    quant.push_back(static_cast<std::uint8_t>(1 + i / 4));
  segment(f, 0xDB, quant);
  segment(f, 0xC0,
          {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
           static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0});
  // DC: sizes 0-3, each a 2-bit code. AC: end of block, (run 0, size 1), (run 1, size 1), each
  // a 2-bit code.
  Bytes dc = {0x00, 0, 4};
  // One byte for class and number and 16 counts, one for each code length from 1 to 16, stand
  // before the values. Here the count for length 2 is 4.
  dc.resize(17, 0);
  for (std::uint8_t s : {0, 1, 2, 3})
    dc.push_back(s);
  segment(f, 0xC4, dc);
  Bytes ac = {0x10, 0, 3};
  ac.resize(17, 0);
  for (std::uint8_t s : {0x00, 0x01, 0x11})
    ac.push_back(s);
  segment(f, 0xC4, ac);
  segment(f, 0xDA, {1, 1, 0x00, 0, 63, 0});
  BitWriter bits;
  for (int block = 0; block < (width / 8) * (height / 8); ++block) {
    const int size = static_cast<int>(rng() % 4);
    // The four codes are 00, 01, 10 and 11 in order of size, so the size is its own code. That
    // many bits of the difference follow, and none for size 0.
    bits.put(static_cast<std::uint32_t>(size), 2);
    bits.put(rng(), size);
    // k is the next coefficient. The last step can start at 59 and reach coefficient 60, so a
    // block never fills up to 63 and the end-of-block code is always due.
    for (int k = 1; k < 60 && rng() % 3 != 0;) {
      const bool run = rng() % 2 == 0;
      bits.put(run ? 2 : 1, 2);
      // A value of size 1 has one bit: 1 stands for +1 and 0 for -1.
      bits.put(rng() & 1, 1);
      k += run ? 2 : 1;
    }
    bits.put(0, 2);  // end of block
  }
  bits.finish();
  f.insert(f.end(), bits.out.begin(), bits.out.end());
  // The end marker goes straight into f; through the bit writer its 0xFF would get a stuffed zero.
  f.push_back(0xFF);
  f.push_back(0xD9);
  return f;
}

Bytes elf(std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::size_t code_size = 300 + rng() % 600;
  Bytes code;
  for (std::size_t i = 0; i < code_size; ++i) {
    static constexpr std::uint8_t kOps[] = {0x48, 0x89, 0xE5, 0x8B, 0x45, 0xFC, 0xC3, 0x00,
                                            0x00, 0x0F, 0x1F, 0x44, 0x55, 0x5D, 0xE8, 0x00};
    code.push_back(kOps[rng() % std::size(kOps)]);
  }
  // The section calls below name sections by their offset in this string: .text starts at 1 and
  // .shstrtab at 7.
  const std::string names = std::string("\0.text\0.shstrtab\0", 17);
  const std::uint64_t code_at = 64 + 56, names_at = code_at + code_size;
  // Rounds up to a multiple of 8. With 300 bytes of code the names start at 420 and end at 437, so
  // the section headers start at 440.
  const std::uint64_t sections_at = (names_at + names.size() + 7) / 8 * 8;
  Bytes f;
  put(f, std::string_view("\x7F"
                          "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                          16));
  put16(f, 2);     // executable
  put16(f, 0x3E);  // x86-64
  put32(f, 1);
  put64(f, 0x400000 + code_at);
  put64(f, 64);
  put64(f, sections_at);
  put32(f, 0);
  // Sizes of the file header and a program header, one program header, size of a section header,
  // three of those, and the index of the one with the names.
  for (int v : {64, 56, 1, 64, 3, 2})
    put16(f, v);
  // One loadable segment over the whole file.
  put32(f, 1);
  put32(f, 5);
  put64(f, 0);
  put64(f, 0x400000);
  put64(f, 0x400000);
  put64(f, sections_at + 3 * 64);
  put64(f, sections_at + 3 * 64);
  put64(f, 0x1000);
  f.insert(f.end(), code.begin(), code.end());
  put(f, names);
  // Fills the gap up to the offset already written in the header.
  f.resize(sections_at, 0);
  const auto section = [&](std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                           std::uint64_t at, std::uint64_t size) {
    put32(f, name);
    put32(f, type);
    put64(f, flags);
    // A section with flags is mapped into memory and gets an address; the others have none.
    put64(f, flags ? 0x400000 + at : 0);
    put64(f, at);
    put64(f, size);
    put32(f, 0);
    put32(f, 0);
    put64(f, flags ? 16 : 1);
    put64(f, 0);
  };
  section(0, 0, 0, 0, 0);
  section(1, 1, 6, code_at, code_size);
  section(7, 3, 0, names_at, names.size());
  return f;
}

Bytes pe(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes f;
  put(f, std::string_view("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0\xB8\0\0\0\0\0\0\0\x40\0", 26));
  // Pads to the field at 0x3C that holds the offset of the PE header. The stub and its message end
  // before 0x80, so the later resize to 0x80 only pads.
  f.resize(0x3C, 0);
  put32(f, 0x80);
  put(f, std::string_view("\x0E\x1F\xBA\x0E\0\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14));
  put(f, "This program cannot be run in DOS mode.\r\r\n$");
  f.resize(0x80, 0);
  put(f, std::string_view("PE\0\0", 4));
  const int sections = 2;
  put16(f, 0x14C);
  put16(f, sections);
  put32(f, 0x2F000000u + (rng() & 0xFFFFFF));
  put32(f, 0);
  put32(f, 0);
  put16(f, 224);
  put16(f, 0x102);
  // The fields below are set by their offset from here, in a block that starts as 224 zeros.
  const std::size_t optional = f.size();
  f.resize(optional + 224, 0);
  f[optional] = 0x0B;
  f[optional + 1] = 0x01;
  set32(f, optional + 16, 0x1000);    // entry point
  set32(f, optional + 28, 0x400000);  // image base
  set32(f, optional + 32, 0x1000);
  set32(f, optional + 36, 0x200);
  // The image takes three pages of 0x1000: one for the headers and one for each section.
  set32(f, optional + 56, 0x3000);
  set32(f, optional + 60, 0x200);  // size of headers
  set32(f, optional + 92, 16);
  const char* names[] = {".text", ".data"};
  for (int s = 0; s < sections; ++s) {
    Bytes header(40, 0);
    std::copy(names[s], names[s] + 5, header.begin());
    set32(header, 8, 0x200);
    // The first section lies at 0x1000 in memory and 0x200 in the file, the second at 0x2000 and
    // 0x400.
    set32(header, 12, 0x1000 * (s + 1));
    set32(header, 16, 0x200);
    set32(header, 20, 0x200 * (s + 1));
    set32(header, 36, s == 0 ? 0x60000020u : 0xC0000040u);
    f.insert(f.end(), header.begin(), header.end());
  }
  f.resize(0x200, 0);
  for (int i = 0; i < 2 * 0x200; ++i)
    f.push_back(rng() % 3 == 0 ? static_cast<std::uint8_t>(rng()) : 0);
  return f;
}

Bytes dbf(std::uint32_t seed) {
  std::mt19937 rng(seed);
  struct Field {
    const char* name;
    char type;
    int width;
  };
  const Field fields[] = {
      {"NAME", 'C', 18}, {"TOWN", 'C', 14}, {"AMOUNT", 'N', 8}, {"PAID", 'L', 1}};
  const int records = 5 + static_cast<int>(rng() % 20);
  // Starts at 1 for the deletion mark in front of each record; the four fields bring it to 42.
  int width = 1;
  for (const Field& fd : fields)
    width += fd.width;
  // A 32-byte header, 32 bytes for each of the four fields and the 0x0D that closes them: 161.
  const int header = 32 + 32 * static_cast<int>(std::size(fields)) + 1;
  // After the version byte comes a date as year, month and day; days stop at 28 so that they exist
  // in any month.
  Bytes f = {0x03, 96, static_cast<std::uint8_t>(1 + rng() % 12),
             static_cast<std::uint8_t>(1 + rng() % 28)};
  put32(f, records);
  put16(f, header);
  put16(f, width);
  f.resize(32, 0);
  for (const Field& fd : fields) {
    Bytes d(32, 0);
    std::copy(fd.name, fd.name + std::char_traits<char>::length(fd.name), d.begin());
    d[11] = static_cast<std::uint8_t>(fd.type);
    d[16] = static_cast<std::uint8_t>(fd.width);
    f.insert(f.end(), d.begin(), d.end());
  }
  f.push_back(0x0D);
  for (int r = 0; r < records; ++r) {
    f.push_back(rng() % 8 == 0 ? '*' : ' ');
    for (const Field& fd : fields) {
      std::string value = fd.type == 'C'   ? std::string(kWords[rng() % std::size(kWords)])
                          : fd.type == 'N' ? std::to_string(rng() % 100000)
                                           : std::string(1, rng() % 2 ? 'T' : 'F');
      // Fields have no separators, so each value must fill its width exactly or the later ones
      // would shift.
      value.resize(fd.width, ' ');
      put(f, value);
    }
  }
  f.push_back(0x1A);
  return f;
}

Bytes lotus(std::uint32_t seed) {
  std::mt19937 rng(seed + 900);
  Bytes f;
  const auto record = [&f](std::uint32_t type, const Bytes& body) {
    put16(f, type);
    put16(f, static_cast<std::uint32_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
  };
  record(0, {0x06, 0x04});  // beginning of file, 1-2-3 release 2
  const int rows = 6 + static_cast<int>(rng() % 20);
  for (int row = 0; row < rows; ++row) {
    Bytes label = {0xFF, 0, 0, static_cast<std::uint8_t>(row), 0, '\''};
    put(label, kWords[rng() % std::size(kWords)]);
    label.push_back(0);
    record(0x0F, label);  // a label in column A
    Bytes number = {0xFF, 1, 0, static_cast<std::uint8_t>(row), 0};
    put16(number, rng() % 30000);
    record(0x0D, number);  // an integer in column B
  }
  record(1, {});  // end of file
  return f;
}

Bytes wordperfect(std::uint32_t seed) {
  std::mt19937 rng(seed + 950);
  Bytes f = {0xFF, 'W', 'P', 'C'};
  put32(f, 0x200);                        // where the document starts
  for (std::uint8_t b : {1, 0x0A, 2, 0})  // WordPerfect, a document, version 6.0
    f.push_back(b);
  put32(f, 0);        // not encrypted, reserved
  f.push_back(0x02);  // the index of its prefix packets
  f.resize(0x200, 0);
  put(f, prose(rng, 600 + rng() % 800, "\x0D", false));
  return f;
}

// CRC-16 as LZH archives keep it for their members' data.
std::uint16_t crc16_arc(std::string_view data) {
  std::uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k)
      crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

Bytes lzh(std::uint32_t seed) {
  std::mt19937 rng(seed + 990);
  Bytes f;
  const int members = 1 + static_cast<int>(rng() % 3);
  for (int m = 0; m < members; ++m) {
    const std::string data = prose(rng, 300 + rng() % 900, "\r\n", false);
    const std::string name = "FILE" + std::to_string(m) + ".TXT";
    Bytes header;
    put(header, "-lh0-");  // stored
    put32(header, static_cast<std::uint32_t>(data.size()));
    put32(header, static_cast<std::uint32_t>(data.size()));
    put32(header, 0x5A2B4C00u + (rng() & 0xFF));
    header.push_back(0x20);  // archive attribute
    header.push_back(0);     // level 0
    header.push_back(static_cast<std::uint8_t>(name.size()));
    put(header, name);
    put16(header, crc16_arc(data));
    std::uint32_t sum = 0;
    for (std::uint8_t b : header)
      sum += b;
    f.push_back(static_cast<std::uint8_t>(header.size()));
    f.push_back(static_cast<std::uint8_t>(sum));
    f.insert(f.end(), header.begin(), header.end());
    put(f, data);
  }
  f.push_back(0);
  return f;
}

Bytes of_type(FileType type, std::uint32_t seed) {
  switch (type) {
    case FileType::kText:
      return text(TextKind::kEnglish, 1024, seed);
    case FileType::kPdf:
      return pdf(seed);
    case FileType::kZip:
      return zip(seed);
    case FileType::kPng:
      return png(seed);
    case FileType::kGif:
      return gif(seed);
    case FileType::kJpeg:
      return jpeg(seed);
    case FileType::kElf:
      return elf(seed);
    case FileType::kPe:
      return pe(seed);
    case FileType::kDbf:
      return dbf(seed);
    case FileType::kLotus:
      return lotus(seed);
    case FileType::kWordPerfect:
      return wordperfect(seed);
    case FileType::kLzh:
      return lzh(seed);
    default:  // the other kinds are tested on files other programs made
      break;
  }
  return {};
}

KnownBytes known_at(const Bytes& plain, std::size_t at, std::size_t n) {
  // The range is not checked: at + n must not go beyond the end of plain.
  const auto from = plain.begin() + static_cast<std::ptrdiff_t>(at);
  return KnownBytes{at, Bytes(from, from + static_cast<std::ptrdiff_t>(n))};
}

std::string random_keyword(std::uint32_t seed) {
  // The multiplier is odd, so different seeds stay different after the product wraps at 32 bits.
  std::mt19937 rng(seed * 2654435761u + 12345);
  // Eight hex digits and the terminating zero; %08X keeps leading zeros, so the length is fixed.
  char kw[9];
  std::snprintf(kw, sizeof kw, "%08X", static_cast<unsigned>(rng()));
  return kw;
}

Bytes encipher(const Bytes& plain, const std::string& keyword) {
  cipher::KeySchedule ks = cipher::schedule_for(keyword);
  Bytes out(plain.size());
  cipher::transform_at(ks, 0, plain, out);
  return out;
}

Bytes noise(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (auto& x : b)
    x = static_cast<std::uint8_t>(rng());
  return b;
}

LargeText::LargeText(std::uint64_t size, const std::string& keyword)
    : size_(size), page_(text(TextKind::kEnglish, 4096, 40)), ks_(cipher::schedule_for(keyword)) {}

LargeText::~LargeText() {
  cipher::wipe(ks_);
}

void LargeText::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  Bytes plain(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    plain[i] = page_[(offset + i) % page_.size()];
  cipher::transform_at(ks_, offset, plain, out);
  std::lock_guard lock(mutex_);
  read_ += out.size();
  largest_ = std::max<std::uint64_t>(largest_, out.size());
}

std::uint64_t LargeText::bytes_read() const {
  std::lock_guard lock(mutex_);
  return read_;
}

std::uint64_t LargeText::largest_read() const {
  std::lock_guard lock(mutex_);
  return largest_;
}

}  // namespace tarnwell::recover::samples
