// The kinds of file the search knows: their names, and the check of a deciphered file of each.
#include <cctype>

#include "recover/internal.h"

namespace tarnwell::recover {
namespace {

struct TypeEntry {
  FileType type;
  std::string_view name;
  std::optional<std::string> (*check)(std::span<const std::uint8_t>);  // null for text
};

constexpr TypeEntry kTypeTable[] = {
    {FileType::kText, "text", nullptr},         {FileType::kPdf, "pdf", detail::check_pdf},
    {FileType::kZip, "zip", detail::check_zip}, {FileType::kPng, "png", detail::check_png},
    {FileType::kGif, "gif", detail::check_gif}, {FileType::kJpeg, "jpeg", detail::check_jpeg},
    {FileType::kElf, "elf", detail::check_elf}, {FileType::kPe, "pe", detail::check_pe},
    {FileType::kDbf, "dbf", detail::check_dbf},
};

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
  for (FileType type : kAllTypes) {
    if (lower == type_name(type))
      return type;
  }
  static const std::pair<std::string_view, FileType> kOther[] = {{"txt", FileType::kText},
                                                                 {"jpg", FileType::kJpeg},
                                                                 {"exe", FileType::kPe},
                                                                 {"mz", FileType::kPe}};
  for (const auto& [other, type] : kOther) {
    if (lower == other)
      return type;
  }
  return std::nullopt;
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
  // Each check reads the file whole for now: a part of a large one proves nothing to it.
  if (check == nullptr || !plain.whole())
    return std::nullopt;
  auto words = check(plain.head);
  if (!words)
    return std::nullopt;
  return Evidence{std::move(*words), Grade::kVerified};
}

}  // namespace detail
}  // namespace tarnwell::recover
