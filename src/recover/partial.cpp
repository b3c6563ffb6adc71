// The check of a large file seen in part (its first and last bytes): libmagic must call the
// first part the kind it should be, and where the kind's header gives sizes or its end has a
// known form, those must agree with the whole file. Nothing in between has been read, so this
// is at best likely.
#include <array>
#include <string>

#include "recover/bytes.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

struct MagicNames {
  FileType type;
  std::array<std::string_view, 4> names;  // what libmagic's description may start with
};

constexpr MagicNames kMagicNames[] = {
    {FileType::kPdf, {"PDF document"}},
    {FileType::kOle2, {"Composite Document File"}},
    {FileType::kWordPerfect, {"WordPerfect"}},
    {FileType::kLotus, {"Lotus"}},
    {FileType::kDbf, {"FoxBase", "dBase"}},
    {FileType::kSqlite, {"SQLite"}},
    {FileType::kZip, {"Zip archive", "Java archive", "Microsoft", "OpenDocument"}},
    {FileType::kArj, {"ARJ archive"}},
    {FileType::kLzh, {"LHa", "LHarc"}},
    {FileType::kGzip, {"gzip compressed"}},
    {FileType::kBzip2, {"bzip2 compressed"}},
    {FileType::kXz, {"XZ compressed"}},
    {FileType::kTar, {"POSIX tar", "tar archive", "GNU tar"}},
    {FileType::kPng, {"PNG image"}},
    {FileType::kGif, {"GIF image"}},
    {FileType::kJpeg, {"JPEG image"}},
    {FileType::kBmp, {"PC bitmap"}},
    {FileType::kPcx, {"PCX"}},
    {FileType::kIco, {"MS Windows icon"}},
    {FileType::kTiff, {"TIFF image"}},
    {FileType::kWebp, {"RIFF (little-endian) data, Web/P"}},
    {FileType::kWav, {"RIFF (little-endian) data, WAVE"}},
    {FileType::kMidi, {"Standard MIDI"}},
    {FileType::kMp3, {"MPEG ADTS, layer III", "Audio file with ID3"}},
    {FileType::kOgg, {"Ogg data"}},
    {FileType::kFlac, {"FLAC audio"}},
    {FileType::kTrueType, {"TrueType", "OpenType"}},
    {FileType::kElf, {"ELF"}},
    {FileType::kPe, {"PE32", "Linux kernel"}},
    {FileType::kNe, {"MS-DOS executable, NE"}},
    {FileType::kMz, {"MS-DOS executable, MZ"}},
};

bool named_as(FileType type, const std::string& name) {
  for (const MagicNames& m : kMagicNames) {
    if (m.type != type)
      continue;
    for (std::string_view start : m.names) {
      if (!start.empty() && name.starts_with(start))
        return true;
    }
  }
  return false;
}

// The end of a ZIP archive in the tail: its end record, and the central directory it names
// starting within the file and ending at the record.
bool zip_end_agrees(const Plain& plain) {
  const Bytes t(plain.tail);
  const std::uint64_t tail_at = plain.size - plain.tail.size();
  for (std::uint64_t back = 22; back <= t.size() && back <= 22 + 65535; ++back) {
    const std::uint64_t at = t.size() - back;
    if (t.starts(at, "PK\x05\x06") && at + 22 + t.le(at + 20, 2) == t.size())
      return t.le(at + 16, 4) + t.le(at + 12, 4) == tail_at + at;
  }
  return false;
}

// A PDF's end: its end-of-file marker, perhaps with a line end after it.
bool pdf_ends(std::span<const std::uint8_t> tail) {
  const Bytes t(tail);
  for (std::uint64_t back = 5; back <= 7 && back <= t.size(); ++back) {
    if (t.starts(t.size() - back, "%%EOF"))
      return true;
  }
  return false;
}

// The sizes a kind's header or end gives, when it gives any: whether they agree with the whole
// file; nullopt for a kind that gives none.
std::optional<bool> sizes_agree(FileType type, const Plain& plain) {
  const Bytes h(plain.head), t(plain.tail);
  switch (type) {
    case FileType::kWav:
    case FileType::kWebp:
      return h.le(4, 4) + 8ull == plain.size;
    case FileType::kBmp:
      return h.le(2, 4) == plain.size;
    case FileType::kZip:
      return zip_end_agrees(plain);
    case FileType::kPng:
      return t.size() >= 12 && t.starts(t.size() - 12, std::string_view("\0\0\0\0IEND", 8));
    case FileType::kPdf:
      return pdf_ends(plain.tail);
    case FileType::kTar:
      return plain.size % 512 == 0;
    case FileType::kGif:
      return t.size() > 0 && t.u8(t.size() - 1) == 0x3B;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Evidence> check_part(FileType type, const Plain& plain) {
  if (plain.whole())
    return std::nullopt;
  if (!magic_available()) {
    const auto agree = sizes_agree(type, plain);
    if (!agree || !*agree)
      return std::nullopt;
    return uncertain("the header and end agree with the file's size; the rest was not read");
  }
  const auto name = magic_name(plain.head);
  if (!name || !named_as(type, *name))
    return std::nullopt;
  const std::size_t cut = name->find_first_of(",[(");
  const std::string kind =
      name->substr(0, cut == std::string::npos ? cut : name->find_last_not_of(' ', cut - 1) + 1);
  const std::uint64_t read = plain.head.size();
  const std::string seen = "the first " +
                           (read >= (1 << 20) ? std::to_string(read >> 20) + " MiB"
                                              : std::to_string(read >> 10) + " KiB") +
                           " read as " + kind;
  const auto agree = sizes_agree(type, plain);
  if (agree && !*agree)
    return std::nullopt;
  if (agree)
    return likely(seen + ", and the header and end agree with the file's size");
  return uncertain(seen + " (libmagic); the rest was not read");
}

}  // namespace tarnwell::recover::detail
