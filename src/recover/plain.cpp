// Files that were never enciphered: they already read as text or verify as a type of file.
#include "recover/internal.h"

namespace tarnwell::recover {

std::optional<Unenciphered> already_plain(std::span<const std::uint8_t> bytes) {
  const detail::Plain plain = detail::Plain::whole_file(bytes);
  for (FileType type : kAllTypes) {
    if (type == FileType::kText)
      continue;
    if (auto evidence = detail::check_type(type, plain))
      return Unenciphered{type, std::string(type_name(type)) + ": " + evidence->words};
  }
  if (auto text = check_plain(FileType::kText, bytes))
    return Unenciphered{std::nullopt, "text: " + *text};
  return std::nullopt;
}

std::optional<Unenciphered> already_plain(const Source& bytes) {
  if (!bytes.in_memory().empty() || bytes.size() == 0)
    return already_plain(bytes.in_memory());
  std::vector<std::uint8_t> whole(bytes.size());
  bytes.read(0, whole);
  return already_plain(whole);
}

}  // namespace tarnwell::recover
