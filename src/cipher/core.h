// The cipher core: the key schedule built from a keyword, the generator that fills the random
// table, and the self-inverse stream transform, from the start of the stream or from any offset
// in it. Nothing here knows the screen: the program, the command line, the recovery and the
// benchmarks all link this alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwell::cipher {

// The periods of the three table pointers; prime, so the keystream repeats only after their
// product.
inline constexpr int kPeriod1 = 239;
inline constexpr int kPeriod2 = 241;
inline constexpr int kPeriod3 = 251;
inline constexpr std::array<int, 3> kPeriods = {kPeriod1, kPeriod2, kPeriod3};

// The random table as the fast engine reads it: row n holds entries 1, 2, ... of the table as
// pointer n walks them, over its period and then repeated, so that any kStreamSpan consecutive
// keystream positions, from any start, are one contiguous slice of each row. Derived from
// entries 1-251 only; all zero goes with an all-zero table.
inline constexpr int kStreamSpan = 1024;
struct StreamTables {
  std::array<std::uint8_t, kPeriod1 + kStreamSpan> row1{};
  std::array<std::uint8_t, kPeriod2 + kStreamSpan> row2{};
  std::array<std::uint8_t, kPeriod3 + kStreamSpan> row3{};
};

// Everything a keyword turns into. All zero (strings empty) before the first keyword.
struct KeySchedule {
  std::array<std::string, 4> kwhex;        // "&H" and the pair as typed, for pairs 1 to 4
  std::array<int, 4> kwcode{};             // 0-255
  std::array<int, 3> loopptr{};            // 1-239, 1-241, 1-251
  int rndseed = 0;                         // 0-255
  std::array<std::uint8_t, 257> rndtab{};  // entries 1-256 a permutation of 0-255; 0 unused
  // rndtab laid out for the fast engine, refreshed wherever rndtab is filled. The engine checks
  // that it matches rndtab and lays the table out afresh for the call when it does not.
  StreamTables tables;
};

// The running stream: restart flag and the three pointers.
struct CipherState {
  int ctrset = 0;            // 1: restart from the loop pointers before the next chunk
  std::array<int, 3> ptr{};  // pointers 1 to 3
};

// ---------------------------------------------------------------------------------------------
// Key schedule and generator.

inline constexpr std::size_t kKeywordLength = 8;
bool keyword_long_enough(std::string_view keyword);

// The characters of a keyword that count, read from UTF-8 text by the rule every road follows
// (the command line's sources, /KW= through code page 437, the installed library): its first
// kKeywordLength characters, one byte each. An ASCII character is itself; any other character,
// and a byte that starts no whole UTF-8 sequence, is one character that is no hex digit, which
// is all such a character means to the schedule, whatever its code. Wiped when it goes.
class KeywordCharacters {
 public:
  explicit KeywordCharacters(std::string_view utf8);
  ~KeywordCharacters();
  KeywordCharacters(const KeywordCharacters&) = delete;
  KeywordCharacters& operator=(const KeywordCharacters&) = delete;

  // All kKeywordLength are there: the schedule can be built from them.
  bool long_enough() const { return count_ == kKeywordLength; }
  std::string_view view() const { return {chars_.data(), count_}; }

 private:
  std::array<char, kKeywordLength> chars_{};
  std::size_t count_ = 0;
};

// The value of "&H" followed by two characters: both hex digits -> 0-255; a hex digit then a
// non-digit -> that digit; a non-digit first -> 0.
int hex_pair_value(char first, char second);

// Called with each table entry as soon as it is produced (index 1-256).
using EntryListener = std::function<void(int index, int value)>;

// Fills entries 1-256 of the table from `seed` with the generator x <- (997x + 32771) mod 32768
// mod 256.
void fill_table(int seed, std::array<std::uint8_t, 257>& rndtab, const EntryListener& listen = {});

// Codes, seed and loop pointers from the first 8 characters of `keyword` (at least 8 long).
void derive_codes(std::string_view keyword, KeySchedule& ks);

// Lays entries 1-251 of `rndtab` out into `tables`.
void lay_out_tables(const std::array<std::uint8_t, 257>& rndtab, StreamTables& tables);

// The whole schedule of a keyword of 8 or more characters.
KeySchedule schedule_for(std::string_view keyword);

// ---------------------------------------------------------------------------------------------
// The stream transform.

// The restart (line 2140): with cs.ctrset 1, the pointers go back to the loop pointers and
// ctrset becomes 0; with 0, nothing changes. Every road of the transform begins with it.
void restart_if_set(const KeySchedule& ks, CipherState& cs);

// `out` must have the size of `in` (they may be the same buffer). The
// caller guarantees cs.ctrset is 0 or 1: the engine's guard path lives in engine_call.
void transform_reference(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out);

// The same result as transform_reference, as fast as the machine allows.
void transform(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------
// The stream at any offset. Byte n of a stream that starts at the loop pointers is transformed
// with pointers ((loopptr - 1 + n) mod period) + 1, so a span anywhere in a file can be done
// without the bytes before it.

// The running state positioned at byte `offset` of the stream (ctrset 0).
CipherState state_at(const KeySchedule& ks, std::uint64_t offset);

// Transforms `in` into `out` as bytes offset, offset + 1, ... of the stream.
void transform_at(const KeySchedule& ks, std::uint64_t offset, std::span<const std::uint8_t> in,
                  std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------
// Overwrites the schedule, its strings' buffers whole, in a way the compiler cannot drop, so no
// copy outlives the run. (The keyword's own text is a platform::SecretString, which wipes itself.)
void wipe(KeySchedule& ks);

}  // namespace tarnwell::cipher
