// The checks of deciphered files: every wrong keyword the search tries hands them bytes that
// are noise after a few right ones, so they must take anything. On any input, each kind's check
// must end without a fault, say something when it passes, and never verify a file it saw only
// in part.
//
// Input: the file. It is checked whole, then as a large file's first and last parts (its first
// three fifths and last fifth).
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "recover/internal.h"

using namespace tarnwell::recover;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const detail::Plain whole = detail::Plain::whole_file(bytes);
  const detail::Plain part{bytes.first(size * 3 / 5), bytes.last(size / 5), size};
  for (FileType type : kAllTypes) {
    if (type == FileType::kText)
      continue;
    if (const auto e = detail::check_type(type, whole))
      check(!e->words.empty());
    if (const auto e = detail::check_type(type, part))
      check(!e->words.empty() && e->grade != Grade::kVerified);
  }
  return 0;
}
