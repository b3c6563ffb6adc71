// The run-time error that abandons whatever routine is running: it carries the error number the
// error handler reports (61 disk full, 75 access error, ...). System refusals (errno) map to a
// DOS extended error code and from there to the error number, in one table.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwell::platform {

// The run-time error numbers, each named for what its report says (error_words).
namespace error {
enum Number : int {
  kIllegalFunctionCall = 5,  // an argument out of range, e.g. a screen position
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kOutOfStringSpace = 14,
  kOutOfPaper = 27,
  kInternalError = 51,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,  // a device name given as a file
  kDeviceIoError = 57,
  kDiskFull = 61,      // also a file-size limit
  kInputPastEnd = 62,  // the input shrank while the job read it
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,  // write-protected, or the file is busy
  kDiskNotReady = 71,
  kDiskMediaError = 72,  // a read or write fault
  kRenameAcrossDisks = 74,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kMemoryControlError = 241,  // and every number above it
};
}  // namespace error

class RuntimeError : public std::runtime_error {
 public:
  // `detail` says what went wrong or was being done, e.g. "cursor position 26,1 outside the
  // screen"; it never holds a keyword.
  explicit RuntimeError(int number, std::string detail = {});

  // A failure with the file `file` (its name as the program holds it, code page 437): `reason`
  // is why, in the system's words ("no space left on device"), and `detail` what was being
  // done when that was not opening the file ("writing (1048576 bytes transformed and written)").
  static RuntimeError about_file(int number, std::string file, std::string reason,
                                 std::string detail = {});

  int number() const { return number_; }
  const std::string& detail() const { return detail_; }
  const std::optional<std::string>& file() const { return file_; }
  const std::string& reason() const { return reason_; }

  // The same failure with another detail.
  RuntimeError with_detail(std::string detail) const;

 private:
  int number_;
  std::string detail_;
  std::optional<std::string> file_;
  std::string reason_;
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

// Throws RuntimeError for errno `err` refused on the file `file`: the system's words for `err`
// are the reason; `detail` says what was being done (empty for opening).
[[noreturn]] void raise_file_errno(int err, std::string file, std::string detail = {});

// The system's words for errno `err`, starting in lower case: "no space left on device".
std::string system_reason(int err);

}  // namespace tarnwell::platform
