// The run-time error that abandons whatever routine is running: it carries the error number the
// error handler reports (61 disk full, 75 access error, ...). System refusals (errno) map to a
// DOS extended error code and from there to the error number, in one table.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwell::platform {

class RuntimeError : public std::runtime_error {
 public:
  // `detail` says what was being done, e.g. "writing OUT.BIN"; it never holds a keyword.
  explicit RuntimeError(int number, std::string detail = {});

  int number() const { return number_; }
  const std::string& detail() const { return detail_; }

 private:
  int number_;
  std::string detail_;
};

// Plain words for an error number, e.g. 61 -> "disk full".
std::string_view error_words(int number);

// The DOS extended error code for a refusal (0 when errno has no DOS counterpart).
int dos_code_for_errno(int err);

// The error number for a DOS extended error code.
int error_number_for_dos(int dos_code);

// The error number for a refused system call: through the DOS code where there is one, and
// directly for the refusals DOS reports otherwise (a full disk, a name too long).
int error_number_for_errno(int err);

// Throws RuntimeError for errno `err`, with `detail`.
[[noreturn]] void raise_errno(int err, std::string detail);

}  // namespace tarnwell::platform
