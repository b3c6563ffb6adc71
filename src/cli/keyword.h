// The keyword of a run: read from its source (the terminal, a file, a descriptor or the
// environment), checked by the same rules as the DOS road's /KW=, and turned into the key
// schedule. The text is a platform::SecretString from its source on, wiped as soon as the
// schedule is built.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/core.h"
#include "cli/options.h"
#include "platform/secret.h"

namespace tarnwell::cli {

// A keyword that cannot be had or cannot be used: exit status 1.
class KeywordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stop signal arrived while the keyword was being read.
struct StopWhileReading {
  int signo;
};

// The keyword's line from its source, without the line end. `confirm`: at the terminal, ask a
// second time and refuse when the two differ. Throws KeywordError, or StopWhileReading.
platform::SecretString read_keyword(const KeywordSource& source, bool confirm);

// What the reading rules make of a keyword (UTF-8 as read).
struct KeywordVerdict {
  bool long_enough = false;
  // When one of the first 8 characters is not a hexadecimal digit: the keyword of 8 hex digits
  // that gives the same schedule ("password" enciphers like "00000000").
  std::optional<std::string> enciphers_like;
};
KeywordVerdict judge_keyword(std::string_view keyword);

// Each keyword of a file of them, one a line (blank lines skipped, line ends dropped). Throws
// KeywordError, or StopWhileReading.
std::vector<platform::SecretString> read_keyword_list(const std::string& path);

// The characters of `keyword` that the cipher reads (its first 8, as code page 437), by the
// rules of schedule_from, which it shares; `keyword` is taken over and wiped whatever happens.
platform::SecretString reading_of(platform::SecretString& keyword, bool strict,
                                  const std::function<void(const std::string&)>& warn);

// The schedule of `keyword`, which it takes over (leaving it empty) and wipes whatever happens.
// A keyword shorter than 8 characters, or one with non-hex characters under `strict`, throws
// KeywordError; otherwise non-hex characters are passed to `warn` as a sentence.
cipher::KeySchedule schedule_from(platform::SecretString& keyword, bool strict,
                                  const std::function<void(const std::string&)>& warn);

}  // namespace tarnwell::cli
