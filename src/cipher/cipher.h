// What the cipher offers: the key schedule built from a keyword, the generator that fills the
// random table, the self-inverse stream transform, and the keyword dialog.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwell::console {
class Console;
}

namespace tarnwell::cipher {

// The periods of the three table pointers; prime, so the keystream repeats only after their
// product.
inline constexpr int kPeriod1 = 239;
inline constexpr int kPeriod2 = 241;
inline constexpr int kPeriod3 = 251;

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
  std::string kwhex1, kwhex2, kwhex3, kwhex4;              // "&H" and the pair as typed
  int kwcode1 = 0, kwcode2 = 0, kwcode3 = 0, kwcode4 = 0;  // 0-255
  int loopptr1 = 0, loopptr2 = 0, loopptr3 = 0;            // 1-239, 1-241, 1-251
  int rndseed = 0;                                         // 0-255
  std::array<std::uint8_t, 257> rndtab{};  // entries 1-256 a permutation of 0-255; 0 unused
  // rndtab laid out for the fast engine, refreshed wherever rndtab is filled. The engine checks
  // that it matches rndtab and lays the table out afresh for the call when it does not.
  StreamTables tables;
};

// The running stream: restart flag and the three pointers.
struct CipherState {
  int ctrset = 0;  // 1: restart from the loop pointers before the next chunk
  int ptr1 = 0, ptr2 = 0, ptr3 = 0;
};

// ---------------------------------------------------------------------------------------------
// Key schedule and generator.

inline constexpr std::size_t kKeywordLength = 8;
bool keyword_long_enough(std::string_view keyword);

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
// The stream transform. `out` must have the size of `in` (they may be the same buffer). The
// caller guarantees cs.ctrset is 0 or 1: the engine's guard path lives in engine_call.
void transform_reference(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out);

// The same result as transform_reference, as fast as the machine allows.
void transform(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out);

// Line 1970: the engine as the program calls it. With ctrset neither 0 nor 1 it shows
// "CTRSET% NOT 0 OR 1", waits for a key and jumps to the main menu.
void engine_call(console::Console& con, const KeySchedule& ks, CipherState& cs,
                 std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------
// The keyword as the program holds it.
struct Keywords {
  std::string keyword;     // the keyword in force (only its first 8 characters count)
  std::string oldkeyword;  // the dialog's remembered keyword, shown as the old one
  int kwink = 0;           // colour of keyword text: fg when shown, bg when hidden
};

// Overwrites the keyword and everything derived from it, in a way the compiler cannot drop, so
// no copy outlives the run in memory.
void wipe(Keywords& keywords);
void wipe(KeySchedule& ks);
void wipe(std::string& secret);

// Raised by the key schedule when it refuses a keyword in the dialog: the dialog asks again at
// line 2250.
struct KeywordRefused {};

// Line 2256: checks the keyword's length and builds the schedule. A short keyword shows the
// refusal and jumps: to the parameter error report in a batch run (console::GotoParamError),
// otherwise back to the dialog (KeywordRefused). With con.results.anscode == 'D' it lists the
// codes, pointers, seed and table as they are produced. Ends at line 2410 with a new line and,
// outside a batch run, the press-any-key prompt.
void build_schedule(console::Console& con, const Keywords& keywords, KeySchedule& ks, bool batch);

// Line 2200: the keyword dialog. Returns with the schedule of the chosen keyword in force.
void keyword_dialog(console::Console& con, Keywords& keywords, KeySchedule& ks);

}  // namespace tarnwell::cipher
