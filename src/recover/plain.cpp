// Files that were never enciphered: they already read as text or verify as a type of file.
#include "recover/internal.h"

namespace tarnwell::recover {
namespace {

// A check that is uncertain of what it saw (a COM file's few rules, a large file's ends only)
// does not make a file plain: cipher text taken for plain would be left enciphered.
std::optional<Unenciphered> seen_as_plain(const detail::Plain& plain) {
  for (FileType type : kAllTypes) {
    // Only the kinds whose fixed bytes it holds: the checks of the others cost time (libmagic's
    // among them) and could only be chance.
    if (type == FileType::kText || !detail::holds_fixed_bytes(type, plain))
      continue;
    const auto evidence = detail::check_type(type, plain);
    if (evidence && evidence->grade != Grade::kUncertain)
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

std::string text_form(std::span<const std::uint8_t> plain) {
  detail::TextVerdict text = detail::text_verdict(plain);
  return text.text ? std::move(text.form) : std::string();
}

std::optional<Unenciphered> already_plain(const Source& bytes) {
  const detail::CipherText window(bytes);
  return seen_as_plain(detail::Plain{window.head(), window.tail(), window.size()});
}

}  // namespace tarnwell::recover
