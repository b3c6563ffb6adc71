// Files of each kind the keyword search knows, made here from a seed: texts of several kinds
// and sizes, and small but sound PNG, ZIP, GIF, PDF, JPEG, ELF, PE, DBF, Lotus, WordPerfect and
// LZH files. The tests and
// the benchmarks encipher them with random keywords and search for the keywords again.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "recover/recover.h"

namespace tarnwell::recover::samples {

// The scan over every schedule runs many times slower under the sanitizers; there the tests
// that repeat it for more cases of one kind keep one or two of them, so that the suite stays
// quick, while every kind of case still runs.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

using Bytes = std::vector<std::uint8_t>;

enum class TextKind {
  kEnglish,  // lines ending in LF
  kDos,      // CR LF, ^Z at the end
  kDosBoxed  // CR LF, box-drawing banners, accented names (code page 437), ^Z
};

// About `size` bytes of prose (exactly `size` when it is given), different for each seed.
Bytes text(TextKind kind, std::size_t size, std::uint32_t seed);

Bytes png(std::uint32_t seed);
Bytes zip(std::uint32_t seed);
Bytes gif(std::uint32_t seed);
Bytes pdf(std::uint32_t seed);
Bytes jpeg(std::uint32_t seed);
Bytes elf(std::uint32_t seed);
Bytes pe(std::uint32_t seed);
Bytes dbf(std::uint32_t seed);
// Kinds no Debian package ships or writes: a Lotus 1-2-3 worksheet of labels and numbers, a
// WordPerfect 6 document, an LZH archive of texts stored as they are.
Bytes lotus(std::uint32_t seed);
Bytes wordperfect(std::uint32_t seed);
Bytes lzh(std::uint32_t seed);

// A file of `type` (text: English of 1 KiB); empty for the kinds that are tested on files other
// programs made (tests/recover/real_files.sh).
Bytes of_type(FileType type, std::uint32_t seed);

// The known bytes of `plain` at `at`, `n` of them.
KnownBytes known_at(const Bytes& plain, std::size_t at, std::size_t n);

// A random keyword of 8 upper-case hex digits.
std::string random_keyword(std::uint32_t seed);

// `plain` enciphered with `keyword`.
Bytes encipher(const Bytes& plain, const std::string& keyword);

// `size` random bytes, different for each seed.
Bytes noise(std::size_t size, std::uint32_t seed);

// A text of `size` bytes (a page of English over and over) enciphered with `keyword`, made where
// it is read: a file far larger than the memory a search may take. It counts what is read.
class LargeText final : public Source {
 public:
  LargeText(std::uint64_t size, const std::string& keyword);
  ~LargeText() override;
  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  std::uint64_t bytes_read() const;
  std::uint64_t largest_read() const;

 private:
  std::uint64_t size_;
  Bytes page_;
  cipher::KeySchedule ks_;
  mutable std::mutex mutex_;
  mutable std::uint64_t read_ = 0, largest_ = 0;
};

}  // namespace tarnwell::recover::samples
