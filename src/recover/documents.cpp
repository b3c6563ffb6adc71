// The checks of deciphered documents, tables and fonts: OLE2 compound documents (the FAT and the
// directory chain within the file, the root entry), WordPerfect 5 and 6 (a header whose pointer
// and fields agree), Lotus 1-2-3 worksheets (records from the beginning-of-file record to the
// end-of-file record filling the file), SQLite databases (a header whose page size and count
// give the file's size) and TrueType and OpenType fonts (every table's checksum).
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD;

// The compound document's FAT, read from the sectors its header lists.
struct Compound {
  const Bytes& f;
  std::uint64_t sector = 512;
  std::uint64_t sectors = 0;  // in the file, the header aside
  std::vector<std::uint32_t> fat;

  std::uint64_t at(std::uint32_t s) const { return (s + 1ull) * sector; }

  bool read_fat(std::uint64_t fat_sectors) {
    if (fat_sectors == 0 || fat_sectors > 109)
      return false;  // more would be listed in DIFAT sectors: too large to check here
    for (std::uint64_t i = 0; i < fat_sectors; ++i) {
      const std::uint32_t s = f.le(0x4C + 4 * i, 4);
      if (s >= sectors)
        return false;
      for (std::uint64_t k = 0; k < sector / 4; ++k)
        fat.push_back(f.le(at(s) + 4 * k, 4));
    }
    for (std::uint64_t i = 0; i < fat_sectors; ++i) {
      if (fat[f.le(0x4C + 4 * i, 4)] != kFatSector)
        return false;
    }
    return true;
  }

  // The length of the chain from `s`, or 0 when it leaves the file or loops.
  std::uint64_t chain(std::uint32_t s) const {
    std::uint64_t n = 0;
    while (s != kEndOfChain) {
      if (s >= sectors || s >= fat.size() || ++n > sectors)
        return 0;
      s = fat[s];
    }
    return n;
  }
};

// The application libmagic finds named in the document's summary, as " (Microsoft Excel)".
std::string creator(std::span<const std::uint8_t> plain) {
  const auto name = magic_name(plain);
  constexpr std::string_view kKey = "Name of Creating Application: ";
  const std::size_t at = name ? name->find(kKey) : std::string::npos;
  if (at == std::string::npos)
    return "";
  const std::size_t from = at + kKey.size();
  return " (" + name->substr(from, name->find(',', from) - from) + ")";
}

}  // namespace

std::optional<Evidence> check_ole2(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  const std::uint32_t major = f.le(0x1A, 2), shift = f.le(0x1E, 2);
  if (!f.starts(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || f.le(0x1C, 2) != 0xFFFE ||
      !((major == 3 && shift == 9) || (major == 4 && shift == 12)) || f.le(0x20, 2) != 6)
    return std::nullopt;
  Compound c{f, std::uint64_t{1} << shift, 0, {}};
  if (f.size() < 2 * c.sector)
    return std::nullopt;
  c.sectors = (f.size() - c.sector + c.sector - 1) / c.sector;
  if (!c.read_fat(f.le(0x2C, 4)))
    return std::nullopt;
  const std::uint32_t directory = f.le(0x30, 4);
  const std::uint64_t entries = c.chain(directory) * c.sector / 128;
  // The first directory entry is the root: its name in UTF-16, type 5.
  const std::uint64_t root = c.at(directory);
  constexpr std::string_view kRoot = "Root Entry";
  for (std::size_t i = 0; i < kRoot.size(); ++i) {
    if (f.le(root + 2 * i, 2) != static_cast<std::uint8_t>(kRoot[i]))
      return std::nullopt;
  }
  if (entries == 0 || f.u8(root + 66) != 5)
    return std::nullopt;
  return verified("FAT and directory chains within the file, root entry found" +
                  creator(plain.head));
}

std::optional<Evidence> check_wordperfect(const Plain& plain) {
  const Bytes f(plain.head);
  const std::uint64_t document = f.le(4, 4);
  const int major = f.u8(10);
  if (!f.starts(0, "\xFFWPC") || f.u8(8) != 1 || f.u8(9) != 0x0A || document < 16 ||
      document > plain.size || f.le(12, 2) != 0 || major > 2)
    return std::nullopt;
  // Version 5 and 6 files list their prefix packets from byte 16; the first one's type.
  const bool index = f.u8(16) == 0xFB || f.u8(16) == 0x02;
  const std::string version = major == 0 ? "5" : "6 or later";
  std::string words = "WordPerfect " + version + " header consistent, the document at byte " +
                      std::to_string(document);
  if (!index)
    return uncertain(std::move(words));
  return likely(std::move(words) + " after its index");
}

namespace {

// The records of a worksheet from `at`: true when they reach the end-of-file record (type 1,
// empty) at the file's end. Record types and lengths are 16-bit, low byte first.
bool lotus_records(const Bytes& f, std::uint64_t at, std::uint64_t& count) {
  while (f.has(at, 4)) {
    const std::uint32_t type = f.le(at, 2), length = f.le(at + 2, 2);
    if (!f.has(at + 4, length))
      return false;
    at += 4 + length;
    ++count;
    if (type == 1 && length == 0)
      return at == f.size();
  }
  return false;
}

}  // namespace

std::optional<Evidence> check_lotus(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  const std::uint32_t length = f.le(2, 2), version = f.le(4, 2);
  if (f.le(0, 2) != 0 || !((length == 2 && version >= 0x404 && version <= 0x406) ||
                           (length == 26 && version >= 0x1000 && version <= 0x1005)))
    return std::nullopt;
  std::uint64_t records = 0;
  if (!lotus_records(f, 0, records))
    return std::nullopt;
  return verified(std::to_string(records) +
                  " records from the beginning to the end of the worksheet fill the file");
}

std::optional<Evidence> check_sqlite(const Plain& plain) {
  const Bytes f(plain.head);
  std::uint64_t page = f.be(16, 2);
  if (page == 1)
    page = 65536;
  const int page_type = f.u8(100);
  if (!f.starts(0, std::string_view("SQLite format 3\0", 16)) || page < 512 ||
      (page & (page - 1)) != 0 || f.u8(18) < 1 || f.u8(18) > 2 || f.u8(19) < 1 || f.u8(19) > 2 ||
      !f.starts(21, "\x40\x20\x20") || (page_type != 0x0D && page_type != 0x05) ||
      plain.size % page != 0)
    return std::nullopt;
  const std::uint64_t pages = f.be(28, 4);
  const bool counted = f.be(24, 4) == f.be(92, 4);  // the count is current
  if (counted && pages * page == plain.size && !plain.whole())
    return likely("the header's " + std::to_string(pages) + " pages of " + std::to_string(page) +
                  " bytes give the file's size; the pages were not read");
  if (counted && pages * page == plain.size)
    return verified(std::to_string(pages) + " pages of " + std::to_string(page) +
                    " bytes fill the file as the header says");
  return likely("header sound, the file a whole number of " + std::to_string(page) + "-byte pages");
}

namespace {

// The sum of a table's 32-bit words, the last one padded with zeros.
std::uint32_t table_sum(const Bytes& f, std::uint64_t at, std::uint64_t length) {
  std::uint32_t sum = 0;
  for (std::uint64_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (std::uint64_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < length ? f.u8(at + i + k) : 0);
    sum += word;
  }
  return sum;
}

struct FontTables {
  std::uint64_t tables = 0, sound = 0;
};

// The table directory of one font at `at`: each table in the file and, but for the head
// table's adjustment, summing to its checksum.
std::optional<FontTables> font_tables(const Bytes& f, std::uint64_t at) {
  const std::uint64_t n = f.be(at + 4, 2);
  std::uint64_t range = 16;
  while (range * 2 <= n * 16)
    range *= 2;
  if (n == 0 || n > 200 || f.be(at + 6, 2) != range || f.be(at + 10, 2) != n * 16 - range)
    return std::nullopt;
  FontTables t{n, 0};
  std::uint32_t last = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t e = at + 12 + 16 * i;
    const std::uint32_t tag = f.be(e, 4), sum = f.be(e + 4, 4);
    const std::uint64_t offset = f.be(e + 8, 4), length = f.be(e + 12, 4);
    if (tag <= last || !f.has(offset, length))
      return std::nullopt;
    last = tag;
    std::uint32_t got = table_sum(f, offset, length);
    if (tag == 0x68656164)  // 'head': its checksum adjustment counts as 0
      got -= f.be(offset + 8, 4);
    t.sound += got == sum;
  }
  return t;
}

}  // namespace

std::optional<Evidence> check_truetype(const Plain& plain) {
  if (!plain.whole())
    return std::nullopt;
  const Bytes f(plain.head);
  std::vector<std::uint64_t> fonts;
  if (f.starts(0, "ttcf")) {
    const std::uint64_t n = f.be(8, 4);
    for (std::uint64_t i = 0; i < n && i < 256; ++i)
      fonts.push_back(f.be(12 + 4 * i, 4));
  } else if (f.be(0, 4) == 0x10000 || f.starts(0, "OTTO") || f.starts(0, "true")) {
    fonts.push_back(0);
  }
  FontTables all;
  for (std::uint64_t at : fonts) {
    const auto t = font_tables(f, at);
    if (!t)
      return std::nullopt;
    all.tables += t->tables;
    all.sound += t->sound;
  }
  if (fonts.empty())
    return std::nullopt;
  const std::string fonts_words =
      fonts.size() == 1 ? "" : std::to_string(fonts.size()) + " fonts, ";
  if (all.sound == all.tables)
    return verified(fonts_words + std::to_string(all.tables) + " tables, every checksum valid");
  // Font tools have been known to leave a checksum or two stale.
  if (all.sound * 4 >= all.tables * 3)
    return likely(fonts_words + std::to_string(all.sound) + " of " + std::to_string(all.tables) +
                  " table checksums valid");
  return std::nullopt;
}

}  // namespace tarnwell::recover::detail
