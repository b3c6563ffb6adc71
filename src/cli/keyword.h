// The keyword of a run: read from its source (the terminal, a file, a descriptor or the
// environment), checked by the same rules as the DOS road's /KW=, and turned into the key
// schedule. The text is a platform::SecretString from its source on, wiped as soon as the
// schedule is built.
#pragma once

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/core.h"
#include "cli/options.h"
#include "platform/secret.h"

namespace tarnwell::cli {

// A keyword that cannot be had or cannot be used: exit status 1. A source that fails is named
// with what it is for: "nokey: the keyword file: no such file or directory".
class KeywordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stop signal arrived while the keyword was being read.
struct StopWhileReading {
  int signo;
};

// The keyword's line from its source, without the line end. `confirm`: at the terminal, ask a
// second time and refuse when the two differ. A line longer than kLongestKeywordLine is
// refused, so that a source without a line end (a device, an endless stream) is not read for
// ever. Throws KeywordError, or StopWhileReading.
inline constexpr std::size_t kLongestKeywordLine = 4096;
platform::SecretString read_keyword(const KeywordSource& source, bool confirm);

// How one pair of the keyword's first 8 characters counts.
enum class PairReading {
  kHex,              // two hexadecimal digits: their value
  kFirstDigitAlone,  // a hexadecimal digit, then another character: the digit's value
  kZero,             // a first character that is no hexadecimal digit: 0
};

// What the reading rules make of a keyword (UTF-8 as read).
struct KeywordVerdict {
  bool long_enough = false;
  std::array<PairReading, cipher::kKeywordLength / 2> pairs{};  // when long enough
  bool all_hex() const;
};
KeywordVerdict judge_keyword(std::string_view keyword);

// What is wrong with a keyword that is not 8 hexadecimal characters: which pairs are not two
// hexadecimal digits and how they count, never the characters, nor the keyword of 8 hex digits
// that enciphers alike, which would work in its place.
std::string non_hex_pairs(const KeywordVerdict& verdict);

// Each keyword of a file of them, one a line (blank lines skipped, line ends dropped), read as
// read_keyword reads a keyword file's first line. Throws KeywordError, or StopWhileReading.
std::vector<platform::SecretString> read_keyword_list(const std::string& path);

// The schedule of `keyword`, which it takes over (leaving it empty) and wipes whatever happens.
// A keyword shorter than 8 characters, or one with non-hex characters under `strict`, throws
// KeywordError; otherwise non-hex characters are passed to `warn` as a sentence.
cipher::KeySchedule schedule_from(platform::SecretString& keyword, bool strict,
                                  const std::function<void(const std::string&)>& warn);

}  // namespace tarnwell::cli
