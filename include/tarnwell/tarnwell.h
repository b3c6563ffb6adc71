// The tarnwell stream cipher for other programs: a key made from a keyword of 8 characters, and
// the self-inverse transform of any span of a stream at any byte offset in it. Transforming
// cipher text again with the same key and offset gives back the clear text.
//
// The format is a legacy one, kept so that old files can still be read. It is not modern
// cryptography: a 32-bit key, no integrity check.
//
// Build with C++20 and link -ltarnwell (pkg-config tarnwell, or CMake's
// find_package(tarnwell) and the target tarnwell::tarnwell).
#pragma once

#if __cplusplus < 202002L
#error "tarnwell/tarnwell.h needs C++20 (-std=c++20)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tarnwell/version.h"

namespace tarnwell {
// The inline namespace carries the interface's major version into every symbol, so a program
// built against one major version does not link against another.
inline namespace v1 {

struct Version {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

// The version of the library the program was linked with; TARNWELL_VERSION_* give the
// version of the headers it was compiled with.
Version version() noexcept;
const char* version_string() noexcept;

// A keyword is UTF-8 text, and only its first keyword_length characters count: characters,
// not bytes, so "1\u00e4A2B3C4" is long enough. They are meant to be hexadecimal digits (ASCII
// 0-9, A-F, a-f); any other character still gives a key, as it always has, and every such
// character counts alike, whatever its code: a pair of characters that starts with one counts
// as 0, a digit followed by one counts as that digit. A byte that starts no whole UTF-8
// sequence is one such character. The tarnwell program reads the keyword of its command line
// (-k, --keyword-fd, --keyword-env, /KW=) and of its keyword dialog by the same rule, so one
// keyword gives the same key and the same cipher text everywhere.
inline constexpr std::size_t keyword_length = 8;

// The key schedule of one keyword. Copies are independent; each overwrites its key material
// when it goes away.
class Key {
 public:
  // Throws std::invalid_argument when the keyword has fewer than keyword_length characters.
  explicit Key(std::string_view keyword);
  Key(const Key& other);
  Key& operator=(const Key& other);
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  ~Key();

  // The generator's table: a permutation of 0-255, fixed by the keyword's last two digits.
  std::array<std::uint8_t, 256> table() const;

 private:
  struct Schedule;  // the library's own layout, not part of this interface
  friend void transform(const Key& key, std::uint64_t offset, std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out);
  std::unique_ptr<Schedule> schedule_;  // empty only in a moved-from key
};

// Transforms `in` into `out` as bytes offset, offset + 1, ... of the stream under `key`. The
// two spans have the same size (else std::invalid_argument) and may be the same memory.
// Throws std::logic_error for a moved-from key.
void transform(const Key& key, std::uint64_t offset, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out);

// The same, in place.
inline void transform(const Key& key, std::uint64_t offset, std::span<std::uint8_t> data) {
  transform(key, offset, std::span<const std::uint8_t>(data), data);
}

}  // namespace v1
}  // namespace tarnwell
