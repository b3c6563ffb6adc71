// The checks of deciphered archives and documents: ZIP (the central directory, each entry's
// local header and its data inflating to the CRC and size recorded) and PDF (the cross-reference
// table or stream that startxref names, each object where the table says it is, every deflated
// stream inflating).
#include <charconv>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {

// Works from the back: the end record leads to the central directory, and each entry there leads
// to its local header and data. The first mismatch gives nullopt; otherwise the result is a short
// text with the number of entries.
std::optional<std::string> check_zip(std::span<const std::uint8_t> plain) {
  const Bytes f(plain);
  if (f.size() < 22 || !f.starts(0, "PK\x03\x04"))
    return std::nullopt;
  // The end record, with a comment of up to 64 KiB after it.
  std::optional<std::uint64_t> eocd;
  // The record is 22 bytes plus its comment, so a 5-byte comment puts it 27 bytes before the end.
  // The recorded comment length must reach exactly to the end of the file, which rules out a
  // chance signature elsewhere.
  for (std::uint64_t back = 22; back <= f.size() && back <= 22 + 65535 && !eocd; ++back) {
    const std::uint64_t at = f.size() - back;
    if (f.starts(at, "PK\x05\x06") && at + 22 + f.le(at + 20, 2) == f.size())
      eocd = at;
  }
  if (!eocd)
    return std::nullopt;
  const std::uint32_t entries = f.le(*eocd + 10, 2);
  const std::uint64_t cd_size = f.le(*eocd + 12, 4), cd_at = f.le(*eocd + 16, 4);
  // The 4-byte read covers both 2-byte disk numbers at once, so only a single-disk archive passes.
  // The directory must also end right where the end record begins.
  if (f.le(*eocd + 4, 4) != 0 || f.le(*eocd + 8, 2) != entries || cd_at + cd_size != *eocd)
    return std::nullopt;
  std::uint64_t at = cd_at;
  for (std::uint32_t e = 0; e < entries; ++e) {
    if (!f.starts(at, "PK\x01\x02") || !f.has(at, 46))
      return std::nullopt;
    const std::uint32_t method = f.le(at + 10, 2);
    const std::uint32_t crc = f.le(at + 16, 4);
    const std::uint64_t packed = f.le(at + 20, 4), size = f.le(at + 24, 4);
    const std::uint64_t name = f.le(at + 28, 2), extra = f.le(at + 30, 2),
                        comment = f.le(at + 32, 2), local = f.le(at + 42, 4);
    if (!f.starts(local, "PK\x03\x04") || f.le(local + 26, 2) != name)
      return std::nullopt;
    // The extra field's length comes from the local header, since it may differ from the one in
    // the central directory. With local 0, a 5-byte name and no extra field, the data starts at
    // 35.
    const std::uint64_t data = local + 30 + name + f.le(local + 28, 2);
    const auto stored = f.slice(data, packed);
    // slice() gives an empty span when the range passes the end of the file, so the size tells
    // that apart from an entry that really is empty.
    if (stored.size() != packed)
      return std::nullopt;
    if (method == 0) {
      if (packed != size || crc_of(stored) != crc)
        return std::nullopt;
    } else if (method == 8) {
      // ZIP holds raw deflate data without a zlib header, hence -15. The recorded size is also the
      // limit, so inflating stops once the output would pass it.
      const auto out = inflate_stream(stored, -15, size);
      if (!out || out->size() != size || crc_of(*out) != crc)
        return std::nullopt;
    } else {
      return std::nullopt;
    }
    at += 46 + name + extra + comment;
  }
  // The walk has to land on the end record, or the entry count and the directory's size disagree.
  if (at != *eocd)
    return std::nullopt;
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries") + ", all CRCs valid";
}

namespace {

// The view shares the bytes, so a position in the text is also a position in the data;
// streams_inflate() relies on that.
std::string_view text_of(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

bool is_space(char c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

// The decimal number at `at` (after blanks); `at` moves past it.
std::optional<std::uint64_t> number_at(std::string_view s, std::size_t& at) {
  while (at < s.size() && is_space(s[at]))
    ++at;
  std::uint64_t v = 0;
  const auto [end, error] = std::from_chars(s.data() + at, s.data() + s.size(), v);
  // Fails on a missing number and on one too large for 64 bits; `at` has then passed the blanks
  // but not the digits.
  if (error != std::errc())
    return std::nullopt;
  at = static_cast<std::size_t>(end - s.data());
  return v;
}

// "N G obj" at `at`.
bool object_at(std::string_view s, std::size_t at) {
  // `at` is a copy here, so the two reads move on from N to G without touching the caller's
  // position.
  if (!number_at(s, at) || !number_at(s, at))
    return false;
  while (at < s.size() && is_space(s[at]))
    ++at;
  return s.substr(at, 3) == "obj";
}

// Every stream whose dictionary names FlateDecode inflates; the count of streams.
std::optional<int> streams_inflate(std::string_view s, std::span<const std::uint8_t> plain) {
  int streams = 0;
  for (std::size_t at = s.find("stream"); at != std::string_view::npos;
       at = s.find("stream", at + 6)) {
    // This is the tail of an "endstream", not the start of a stream.
    if (at >= 3 && s.substr(at - 3, 3) == "end")
      continue;
    // The keyword counts only with a line end of CR LF or LF after it; the data begins right
    // behind that.
    std::size_t data = at + 6;
    if (s.substr(data, 2) == "\r\n")
      data += 2;
    else if (data < s.size() && s[data] == '\n')
      ++data;
    else
      continue;
    // The text from the nearest "obj" before the keyword up to the keyword serves as the
    // dictionary. A stream without /FlateDecode in it is counted but not inflated.
    const std::size_t dict = s.rfind("obj", at);
    if (dict != std::string_view::npos &&
        s.substr(dict, at - dict).find("/FlateDecode") != std::string_view::npos) {
      const std::size_t end = s.find("endstream", data);
      if (end == std::string_view::npos ||
          !inflate_stream(plain.subspan(data, end - data), 15, std::size_t{1} << 30))
        return std::nullopt;
    }
    ++streams;
  }
  return streams;
}

}  // namespace

std::optional<std::string> check_pdf(std::span<const std::uint8_t> plain) {
  const std::string_view s = text_of(plain);
  if (!s.starts_with("%PDF-1."))
    return std::nullopt;
  const std::size_t eof = s.rfind("%%EOF");
  // Allows the 5 characters of the marker and at most two bytes, such as CR LF, after it.
  if (eof == std::string_view::npos || s.size() - eof > 7)
    return std::nullopt;
  const std::size_t startxref = s.rfind("startxref", eof);
  if (startxref == std::string_view::npos)
    return std::nullopt;
  std::size_t at = startxref + 9;
  const auto xref = number_at(s, at);
  // The bound also keeps the substr() below from throwing.
  if (!xref || *xref >= s.size())
    return std::nullopt;
  // Counts the in-use entries of a table; it stays 0 when startxref names a cross-reference
  // stream.
  int objects = 0;
  if (s.substr(*xref, 4) == "xref") {
    at = *xref + 4;
    // Subsections of 20-byte entries up to the trailer.
    for (;;) {
      std::size_t look = at;
      while (look < s.size() && is_space(s[look]))
        ++look;
      if (s.substr(look, 7) == "trailer")
        break;
      // The order matters: each call moves `at`, and the first object number stands before the
      // count.
      const auto first = number_at(s, at);
      const auto count = number_at(s, at);
      if (!first || !count)
        return std::nullopt;
      // Stops at the line end and then takes just one, because the entries are cut at fixed
      // 20-byte steps from here.
      while (at < s.size() && is_space(s[at]) && s[at] != '\r' && s[at] != '\n')
        ++at;
      if (s.substr(at, 2) == "\r\n")
        at += 2;
      else if (at < s.size() && (s[at] == '\n' || s[at] == '\r'))
        ++at;
      for (std::uint64_t i = 0; i < *count; ++i, at += 20) {
        if (at + 20 > s.size())
          return std::nullopt;
        const std::string_view entry = s.substr(at, 20);
        // p counts within the entry, so the number cannot run on into the next one. Ten offset
        // digits, a blank, five generation digits and a blank put the type letter at index 17.
        std::size_t p = 0;
        const auto offset = number_at(entry, p);
        if (!offset || entry[17] == '\0')
          return std::nullopt;
        // An in-use entry must lead to an object; a free one ('f') is passed over without
        // following its offset.
        if (entry[17] == 'n') {
          if (!object_at(s, *offset))
            return std::nullopt;
          ++objects;
        } else if (entry[17] != 'f') {
          return std::nullopt;
        }
      }
    }
  } else if (!object_at(s, *xref)) {  // a cross-reference stream
    return std::nullopt;
  }
  const auto streams = streams_inflate(s, plain);
  if (!streams)
    return std::nullopt;
  return std::to_string(objects) + " objects where the cross-reference table puts them, " +
         std::to_string(*streams) + " streams sound";
}

}  // namespace tarnwell::recover::detail
