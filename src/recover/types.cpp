// The kinds of file the search knows: their names, and the check of a deciphered file of each.
#include <cctype>

#include "recover/internal.h"

namespace tarnwell::recover {
namespace {

struct TypeEntry {
  FileType type;
  std::string_view name;
  detail::TypeCheck check;  // null for text
};

using namespace detail;

constexpr TypeEntry kTypeTable[] = {
    {FileType::kText, "text", nullptr},
    {FileType::kPdf, "pdf", check_pdf},
    {FileType::kOle2, "ole2", check_ole2},
    {FileType::kWordPerfect, "wpd", check_wordperfect},
    {FileType::kLotus, "wk1", check_lotus},
    {FileType::kDbf, "dbf", check_dbf},
    {FileType::kSqlite, "sqlite", check_sqlite},
    {FileType::kZip, "zip", check_zip},
    {FileType::kArj, "arj", check_arj},
    {FileType::kLzh, "lzh", check_lzh},
    {FileType::kGzip, "gzip", check_gzip},
    {FileType::kBzip2, "bzip2", check_bzip2},
    {FileType::kXz, "xz", check_xz},
    {FileType::kTar, "tar", check_tar},
    {FileType::kPng, "png", check_png},
    {FileType::kGif, "gif", check_gif},
    {FileType::kJpeg, "jpeg", check_jpeg},
    {FileType::kBmp, "bmp", check_bmp},
    {FileType::kPcx, "pcx", check_pcx},
    {FileType::kIco, "ico", check_ico},
    {FileType::kTiff, "tiff", check_tiff},
    {FileType::kWebp, "webp", check_webp},
    {FileType::kWav, "wav", check_wav},
    {FileType::kMidi, "midi", check_midi},
    {FileType::kMp3, "mp3", check_mp3},
    {FileType::kOgg, "ogg", check_ogg},
    {FileType::kFlac, "flac", check_flac},
    {FileType::kTrueType, "ttf", check_truetype},
    {FileType::kElf, "elf", check_elf},
    {FileType::kPe, "pe", check_pe},
    {FileType::kNe, "ne", check_ne},
    {FileType::kMz, "mz", check_mz},
    {FileType::kCom, "com", check_com},
};

// Other names people give these kinds: file name extensions mostly.
constexpr std::pair<std::string_view, FileType> kOtherNames[] = {
    {"txt", FileType::kText},     {"doc", FileType::kOle2},     {"xls", FileType::kOle2},
    {"ppt", FileType::kOle2},     {"msi", FileType::kOle2},     {"wp", FileType::kWordPerfect},
    {"wk3", FileType::kLotus},    {"wks", FileType::kLotus},    {"123", FileType::kLotus},
    {"db", FileType::kSqlite},    {"docx", FileType::kZip},     {"xlsx", FileType::kZip},
    {"odt", FileType::kZip},      {"ods", FileType::kZip},      {"jar", FileType::kZip},
    {"lha", FileType::kLzh},      {"gz", FileType::kGzip},      {"bz2", FileType::kBzip2},
    {"jpg", FileType::kJpeg},     {"tif", FileType::kTiff},     {"cur", FileType::kIco},
    {"riff", FileType::kWav},     {"mid", FileType::kMidi},     {"oga", FileType::kOgg},
    {"otf", FileType::kTrueType}, {"ttc", FileType::kTrueType}, {"exe", FileType::kPe},
    {"dll", FileType::kPe},       {"efi", FileType::kPe},       {"fon", FileType::kNe},
};

static_assert(std::size(kTypeTable) == std::size(kAllTypes), "a row for every type");

const TypeEntry& entry_of(FileType type) {
  for (const TypeEntry& e : kTypeTable) {
    if (e.type == type)
      return e;
  }
  return kTypeTable[0];
}

}  // namespace

std::string_view grade_name(Grade grade) {
  switch (grade) {
    case Grade::kVerified:
      return "verified";
    case Grade::kLikely:
      return "likely";
    case Grade::kUncertain:
      break;
  }
  return "uncertain";
}

std::string_view type_name(FileType type) {
  return entry_of(type).name;
}

std::optional<FileType> type_by_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const TypeEntry& e : kTypeTable) {
    if (lower == e.name)
      return e.type;
  }
  for (const auto& [other, type] : kOtherNames) {
    if (lower == other)
      return type;
  }
  return std::nullopt;
}

std::string type_names() {
  std::string names;
  for (const TypeEntry& e : kTypeTable) {
    if (!names.empty())
      names += ", ";
    names += e.name;
  }
  return names;
}

std::optional<std::string> check_plain(FileType type, std::span<const std::uint8_t> plain) {
  if (type != FileType::kText) {
    auto evidence = detail::check_type(type, detail::Plain::whole_file(plain));
    if (!evidence)
      return std::nullopt;
    return evidence->words;
  }
  detail::TextVerdict verdict = detail::text_verdict(plain);
  if (!verdict.text)
    return std::nullopt;
  return std::move(verdict.words);
}

namespace detail {

std::optional<Evidence> check_type(FileType type, const Plain& plain) {
  const auto check = entry_of(type).check;
  if (check == nullptr || plain.size == 0)
    return std::nullopt;
  auto evidence = check(plain);
  if (!evidence && !plain.whole())
    return check_part(type, plain);
  return evidence;
}

}  // namespace detail
}  // namespace tarnwell::recover
