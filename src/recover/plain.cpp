// Files that were never enciphered: they already read as text or verify as a type of file.
#include "recover/internal.h"

namespace tarnwell::recover {
namespace {

std::optional<Unenciphered> seen_as_plain(const detail::Plain& plain) {
  for (FileType type : kAllTypes) {
    if (type == FileType::kText)
      continue;
    if (auto evidence = detail::check_type(type, plain))
      return Unenciphered{type, std::string(type_name(type)) + ": " + evidence->words};
  }
  const detail::TextVerdict text = detail::text_verdict(plain);
  if (text.text)
    return Unenciphered{std::nullopt, "text: " + text.words};
  return std::nullopt;
}

}  // namespace

std::optional<Unenciphered> already_plain(std::span<const std::uint8_t> bytes) {
  return seen_as_plain(detail::Plain::whole_file(bytes));
}

std::optional<Unenciphered> already_plain(const Source& bytes) {
  const detail::CipherText window(bytes);
  return seen_as_plain(detail::Plain{window.head(), window.tail(), window.size()});
}

}  // namespace tarnwell::recover
