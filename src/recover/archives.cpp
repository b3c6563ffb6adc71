// The checks of deciphered archives and documents: ZIP (the central directory, each entry's
// local header and its data inflating to the CRC and size recorded), ARJ (every header's
// CRC-32, members chained to the end, each unpacking to its CRC-32), LZH (every header's
// checksum, members chained to the end, each unpacking to its CRC-16), tar (every header's
// checksum, members chained to the zero blocks that end it) and PDF (the cross-reference table or
// stream that startxref names, each object where the table says it is, every deflated stream
// inflating).
#include <charconv>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

// What kind of ZIP it is (an office document, a Java archive), when libmagic knows more than
// that it is one: " (OpenDocument Text)".
std::string kind_of(std::span<const std::uint8_t> plain) {
  const auto name = magic_name(plain);
  if (!name || name->starts_with("Zip archive"))
    return "";
  return " (" + name->substr(0, name->find(',')) + ")";
}

}  // namespace

std::optional<Evidence> check_zip(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (f.size() < 22 || !f.starts(0, "PK\x03\x04"))
    return std::nullopt;
  // The end record, with a comment of up to 64 KiB after it.
  std::optional<std::uint64_t> eocd;
  for (std::uint64_t back = 22; back <= f.size() && back <= 22 + 65535 && !eocd; ++back) {
    const std::uint64_t at = f.size() - back;
    if (f.starts(at, "PK\x05\x06") && at + 22 + f.le(at + 20, 2) == f.size())
      eocd = at;
  }
  if (!eocd)
    return std::nullopt;
  const std::uint32_t entries = f.le(*eocd + 10, 2);
  const std::uint64_t cd_size = f.le(*eocd + 12, 4), cd_at = f.le(*eocd + 16, 4);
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
    const std::uint64_t data = local + 30 + name + f.le(local + 28, 2);
    const auto stored = f.slice(data, packed);
    if (stored.size() != packed)
      return std::nullopt;
    if (method == 0) {
      if (packed != size || crc_of(stored) != crc)
        return std::nullopt;
    } else if (method == 8) {
      const auto out = inflate_stream(stored, -15, size, true);
      if (!out || out->size != size || out->crc != crc)
        return std::nullopt;
    } else {
      return std::nullopt;
    }
    at += 46 + name + extra + comment;
  }
  if (at != *eocd)
    return std::nullopt;
  return verified(std::to_string(entries) + (entries == 1 ? " entry" : " entries") +
                  ", all CRCs valid" + kind_of(plain.head));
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

// The decimal number at `at` (after blanks); `at` moves past it. An `at` past the end (an
// offset the file's own table gives) holds none.
std::optional<std::uint64_t> number_at(std::string_view s, std::size_t& at) {
  while (at < s.size() && is_space(s[at]))
    ++at;
  if (at >= s.size())
    return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, error] = std::from_chars(s.data() + at, s.data() + s.size(), v);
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
    if (at >= 3 && s.substr(at - 3, 3) == "end")
      continue;
    std::size_t data = at + 6;
    if (s.substr(data, 2) == "\r\n")
      data += 2;
    else if (data < s.size() && s[data] == '\n')
      ++data;
    else
      continue;
    const std::size_t dict = s.rfind("obj", at);
    if (dict != std::string_view::npos &&
        s.substr(dict, at - dict).find("/FlateDecode") != std::string_view::npos) {
      const std::size_t end = s.find("endstream", data);
      if (end == std::string_view::npos ||
          !inflate_stream(plain.subspan(data, end - data), 15, std::uint64_t{1} << 30))
        return std::nullopt;
    }
    ++streams;
  }
  return streams;
}

// The cross-reference table within a few bytes of `at`, or npos.
std::size_t nearby_xref(std::string_view s, std::size_t at) {
  constexpr std::size_t kSlack = 64;
  const std::size_t from = at > kSlack ? at - kSlack : 0;
  const std::size_t found = s.substr(from, 2 * kSlack).find("xref");
  return found == std::string_view::npos ? found : from + found;
}

// How the objects stood: a table lists them, a cross-reference stream is itself an object.
std::string in_place(int objects) {
  if (objects == 0)
    return "cross-reference stream where startxref says, ";
  return "all " + std::to_string(objects) + " objects where the cross-reference table says, ";
}

}  // namespace

namespace {

// The objects a cross-reference table at `table` lists as in use, each found where it says;
// nullopt when one is not there.
std::optional<int> table_objects(std::string_view s, std::size_t table) {
  std::size_t at = table + 4;
  int objects = 0;
  // Subsections of 20-byte entries up to the trailer.
  for (;;) {
    std::size_t look = at;
    while (look < s.size() && is_space(s[look]))
      ++look;
    if (s.substr(look, 7) == "trailer")
      return objects;
    const auto first = number_at(s, at);
    const auto count = number_at(s, at);
    if (!first || !count)
      return std::nullopt;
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
      std::size_t p = 0;
      const auto offset = number_at(entry, p);
      if (!offset || (entry[17] != 'n' && entry[17] != 'f'))
        return std::nullopt;
      if (entry[17] == 'n' && !object_at(s, *offset))
        return std::nullopt;
      objects += entry[17] == 'n';
    }
  }
}

// Where the cross-reference data is, as startxref says: nullopt when the file does not end so.
std::optional<std::uint64_t> startxref_of(std::string_view s) {
  const std::size_t eof = s.rfind("%%EOF");
  if (eof == std::string_view::npos || s.size() - eof > 7)
    return std::nullopt;
  const std::size_t startxref = s.rfind("startxref", eof);
  if (startxref == std::string_view::npos)
    return std::nullopt;
  std::size_t at = startxref + 9;
  const auto xref = number_at(s, at);
  if (!xref || *xref >= s.size())
    return std::nullopt;
  return xref;
}

}  // namespace

std::optional<Evidence> check_pdf(const Plain& whole) {
  if (!whole.whole())
    return std::nullopt;
  const auto plain = whole.head;
  const std::string_view s = text_of(plain);
  const auto xref = startxref_of(s);
  if (!s.starts_with("%PDF-") || !xref)
    return std::nullopt;
  const auto streams = streams_inflate(s, plain);
  if (!streams)
    return std::nullopt;
  const std::string sound =
      std::to_string(*streams) + (*streams == 1 ? " stream" : " streams") + " sound";
  // Readers forgive a startxref that misses its table by a little, as files edited by hand do.
  const std::size_t table = s.substr(*xref, 4) == "xref" ? *xref : nearby_xref(s, *xref);
  std::optional<int> objects;
  if (table != std::string_view::npos)
    objects = table_objects(s, table);
  else if (object_at(s, *xref))  // a cross-reference stream
    objects = 0;
  if (objects)
    return verified(in_place(*objects) + sound);
  // A table whose offsets have gone stale (line ends changed after it was written).
  if (table == std::string_view::npos || s.find(" obj") == std::string_view::npos)
    return std::nullopt;
  return likely("objects and a cross-reference table, not where it says, " + sound);
}

namespace {

// One ARJ header at `at` (after its id): the basic header's CRC-32, then its extended headers;
// `at` moves past them all. Nullopt when a CRC fails; 0 for the empty header that ends the
// archive, else the basic header's size.
std::optional<std::uint64_t> arj_header(const Bytes& f, std::uint64_t& at) {
  if (f.u8(at) != 0x60 || f.u8(at + 1) != 0xEA)
    return std::nullopt;
  const std::uint64_t size = f.le(at + 2, 2);
  at += 4;
  if (size == 0)
    return 0;
  if (size > 2600 || !f.has(at, size + 4) || crc_of(f.slice(at, size)) != f.le(at + size, 4))
    return std::nullopt;
  const std::uint64_t basic = at;
  at += size + 4;
  for (std::uint64_t extended = f.le(at, 2); extended != 0; extended = f.le(at, 2)) {
    if (!f.has(at + 2, extended + 4) ||
        crc_of(f.slice(at + 2, extended)) != f.le(at + 2 + extended, 4))
      return std::nullopt;
    at += 2 + extended + 4;
  }
  at += 2;
  return basic;
}

// What an archive's members showed: verified when each one's data gave its CRC.
Evidence archive_evidence(std::uint64_t members, std::uint64_t unchecked, std::string_view headers,
                          std::string_view crc) {
  const std::string words = std::to_string(members) + (members == 1 ? " member" : " members") +
                            std::string(headers) + " chained to the end of the archive";
  if (unchecked > 0)
    return likely(words + ", " + std::to_string(unchecked) + " packed in a way not unpacked here");
  return verified(words + ", every member's " + std::string(crc) + " valid");
}

// Whether a member that claims to unpack from `packed` to `size` bytes is unpacked to check it:
// not when the claim would take more than a second or so (a header may say anything).
bool worth_unpacking(std::uint64_t packed, std::uint64_t size) {
  return size <= std::min<std::uint64_t>(packed * 64 + (1 << 20), std::uint64_t{1} << 28);
}

// Whether an ARJ member's data gives the CRC its header keeps: stored members as they are,
// methods 1 to 4 unpacked; nullopt when it does not, false when it was not looked at.
std::optional<bool> arj_content_sound(const Bytes& f, std::uint64_t basic,
                                      std::span<const std::uint8_t> data) {
  const int method = f.u8(basic + 5), kind = f.u8(basic + 6);
  const std::uint64_t size = f.le(basic + 16, 4);
  const std::uint32_t crc = f.le(basic + 20, 4);
  if (kind == 3)
    return true;  // a directory holds nothing
  if (!worth_unpacking(data.size(), size))
    return false;
  std::optional<std::uint32_t> got;
  if (method == 0)
    got = data.size() == size ? std::optional(crc_of(data)) : std::nullopt;
  else if (method >= 1 && method <= 4)
    got = unpacked_crc32(data, size, method);
  else
    return false;
  if (got != crc)
    return std::nullopt;
  return true;
}

}  // namespace

std::optional<Evidence> check_arj(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  std::uint64_t at = 0, members = 0, unchecked = 0;
  const auto main = arj_header(f, at);
  if (!main || *main == 0 || f.u8(*main + 6) != 2)
    return std::nullopt;
  for (;;) {
    const auto basic = arj_header(f, at);
    if (!basic)
      return std::nullopt;
    if (*basic == 0)
      break;
    const std::uint64_t packed = f.le(*basic + 12, 4);
    const auto data = f.slice(at, packed);
    if (data.size() != packed)
      return std::nullopt;
    const auto content = arj_content_sound(f, *basic, data);
    if (!content)
      return std::nullopt;
    unchecked += !*content;
    at += packed;
    ++members;
  }
  if (at != f.size())
    return std::nullopt;
  return archive_evidence(members, unchecked, ", every header's CRC-32 valid,", "CRC-32");
}

namespace {

// The window of an LZH method, in bits; 0 for stored data, nullopt for a method not unpacked
// here.
std::optional<int> lzh_window(const Bytes& f, std::uint64_t at) {
  const int m = f.u8(at + 5);
  if (f.starts(at + 2, "-lh") && m >= '4' && m <= '7')
    return m == '4' ? 12 : m == '5' ? 13 : m == '6' ? 15 : 16;
  if (f.starts(at + 2, "-lh0-"))
    return 0;
  return std::nullopt;
}

// The member whose header is at `at`, `header` bytes long: whether its data gives the CRC-16
// the header keeps (nullopt: it does not; false: not looked at). The data follows level 1's
// extended headers, which its packed size counts.
std::optional<bool> lzh_content_sound(const Bytes& f, std::uint64_t at, std::uint64_t header) {
  const int level = f.u8(at + 20);
  std::uint64_t packed = f.le(at + 7, 4), data = at + header;
  const std::uint64_t size = f.le(at + 11, 4);
  const std::uint32_t crc = level == 2 ? f.le(at + 21, 2) : f.le(at + 22 + f.u8(at + 21), 2);
  if (level == 1) {
    for (std::uint64_t next = f.le(at + header - 2, 2); next != 0 && packed >= next;) {
      packed -= next;
      data += next;
      next = f.le(data - 2, 2);
    }
  }
  const auto window = lzh_window(f, at);
  if (!window || !worth_unpacking(packed, size))
    return false;
  const auto bytes = f.slice(data, packed);
  std::optional<std::uint16_t> got;
  if (*window == 0) {
    std::uint16_t c = 0;
    for (std::uint8_t b : bytes)
      c = crc16_step_arc(c, b);
    got = bytes.size() == size ? std::optional(c) : std::nullopt;
  } else {
    got = unpacked_crc16(bytes, size, *window);
  }
  if (got != crc)
    return std::nullopt;
  return true;
}

}  // namespace

std::optional<Evidence> check_lzh(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  std::uint64_t at = 0, members = 0, unchecked = 0;
  while (at < f.size() && f.u8(at) != 0) {
    const int level = f.u8(at + 20);
    if (!f.starts(at + 2, "-l") || f.u8(at + 6) != '-' || level > 2)
      return std::nullopt;
    const std::uint64_t packed = f.le(at + 7, 4);
    std::uint64_t header = level == 2 ? f.le(at, 2) : 2 + f.u8(at);
    if (level < 2) {
      std::uint32_t sum = 0;
      for (std::uint64_t i = 2; i < header; ++i)
        sum += f.u8(at + i);
      if (!f.has(at, header) || (sum & 0xFF) != f.u8(at + 1))
        return std::nullopt;
    }
    if (header < 22 || !f.has(at, header + packed))
      return std::nullopt;
    const auto content = lzh_content_sound(f, at, header);
    if (!content)
      return std::nullopt;
    unchecked += !*content;
    at += header + packed;
    ++members;
  }
  // The archive ends with a zero byte, which some writers leave out.
  if (at + 1 < f.size() || members == 0)
    return std::nullopt;
  return archive_evidence(members, unchecked, "", "CRC-16");
}

namespace {

// The number in a tar header field: octal digits (blanks and NULs around them), or base 256
// when the field's first bit is set.
std::optional<std::uint64_t> tar_number(const Bytes& f, std::uint64_t at, int length) {
  std::uint64_t v = 0;
  if (f.u8(at) & 0x80) {
    for (int i = 1; i < length; ++i)
      v = v << 8 | f.u8(at + i);
    return v;
  }
  int i = 0, digits = 0;
  while (i < length && f.u8(at + i) == ' ')
    ++i;
  for (; i < length && f.u8(at + i) >= '0' && f.u8(at + i) <= '7'; ++i, ++digits)
    v = v * 8 + (f.u8(at + i) - '0');
  for (; i < length; ++i) {
    if (f.u8(at + i) != ' ' && f.u8(at + i) != 0)
      return std::nullopt;
  }
  return digits > 0 ? std::optional(v) : std::nullopt;
}

// The header's checksum: the sum of its bytes with the checksum field as blanks, taken as
// unsigned bytes or, as some old tars wrote it (HP-UX, early Unix), signed ones.
bool tar_checksum_valid(const Bytes& f, std::uint64_t at) {
  std::uint64_t sum = 0;
  std::int64_t signed_sum = 0;
  for (std::uint64_t i = 0; i < 512; ++i) {
    const std::uint8_t b = i >= 148 && i < 156 ? ' ' : f.u8(at + i);
    sum += b;
    signed_sum += static_cast<std::int8_t>(b);
  }
  const auto stored = tar_number(f, at + 148, 8);
  return stored && (*stored == sum || static_cast<std::int64_t>(*stored) == signed_sum);
}

// Whether data blocks follow a header of this type: not for links, devices, folders and FIFOs,
// whatever their size field says (a folder may carry one), for every other type (files, long
// names, pax headers, GNU's sparse files, types a reader does not know).
bool tar_data_follows(std::uint8_t type) {
  return type < '1' || type > '6';
}

// The size a pax extended header (its `length` bytes at `at`) gives the member after it, which
// stands in for that header's own size field ("13 size=7011\n"); nullopt when it gives none.
std::optional<std::uint64_t> pax_size(const Bytes& f, std::uint64_t at, std::uint64_t length) {
  const std::uint64_t end = at + length;
  while (at < end) {
    std::uint64_t record = 0, digits = 0;
    while (at + digits < end && f.u8(at + digits) >= '0' && f.u8(at + digits) <= '9')
      record = record * 10 + (f.u8(at + digits++) - '0');
    if (digits == 0 || record <= digits + 1 || at + record > end)
      return std::nullopt;
    const std::uint64_t key = at + digits + 1;
    if (f.starts(key, "size=")) {
      std::uint64_t size = 0;
      for (std::uint64_t i = key + 5; i < at + record - 1; ++i) {
        if (f.u8(i) < '0' || f.u8(i) > '9')
          return std::nullopt;
        size = size * 10 + (f.u8(i) - '0');
      }
      return size;
    }
    at += record;
  }
  return std::nullopt;
}

// The blocks of a GNU sparse file's map that follow its header, each saying whether another does.
std::optional<std::uint64_t> tar_sparse_extensions(const Bytes& f, std::uint64_t at) {
  std::uint64_t blocks = 0;
  bool more = f.u8(at + 482) != 0;
  while (more) {
    const std::uint64_t block = at + 512 * (blocks + 1);
    if (!f.has(block, 512))
      return std::nullopt;
    more = f.u8(block + 504) != 0;
    ++blocks;
  }
  return blocks;
}

}  // namespace

std::optional<Evidence> check_tar(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  if (f.size() % 512 != 0)
    return std::nullopt;
  std::uint64_t at = 0, members = 0;
  std::optional<std::uint64_t> next_size;  // from a pax header, for the member after it
  while (f.has(at, 512) && f.u8(at) != 0) {
    if (!tar_checksum_valid(f, at))
      return std::nullopt;
    const std::uint8_t type = f.u8(at + 156);
    const std::optional<std::uint64_t> pax = type == 'x' ? std::nullopt : next_size;
    next_size.reset();
    std::uint64_t data = 0;
    if (tar_data_follows(type)) {
      const auto size = pax ? pax : tar_number(f, at + 124, 12);
      if (!size)
        return std::nullopt;
      data = (*size + 511) / 512 * 512;
      if (type == 'x')
        next_size = pax_size(f, at + 512, *size);
    }
    std::uint64_t map = 0;
    if (type == 'S') {
      const auto blocks = tar_sparse_extensions(f, at);
      if (!blocks)
        return std::nullopt;
      map = *blocks * 512;
    }
    at += 512 + map + data;
    ++members;
  }
  if (members == 0 || !f.has(at, 0))
    return std::nullopt;
  for (std::uint64_t i = at; i < f.size(); ++i) {
    if (f.u8(i) != 0)
      return std::nullopt;
  }
  return verified(std::to_string(members) + (members == 1 ? " member" : " members") +
                  ", every header's checksum valid, zero blocks to the end");
}

}  // namespace tarnwell::recover::detail
