#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace tarnwell::platform {

RuntimeError::RuntimeError(int number, std::string detail)
    : std::runtime_error("error " + std::to_string(number)),
      number_(number),
      detail_(std::move(detail)) {}

RuntimeError RuntimeError::about_file(int number, std::string file, std::string reason,
                                      std::string detail) {
  RuntimeError error(number, std::move(detail));
  error.file_ = std::move(file);
  error.reason_ = std::move(reason);
  return error;
}

RuntimeError RuntimeError::with_detail(std::string detail) const {
  RuntimeError error = *this;
  error.detail_ = std::move(detail);
  return error;
}

namespace {

using namespace error;

struct Words {
  int number;
  std::string_view words;
};

constexpr Words kWords[] = {
    {kIllegalFunctionCall, "illegal function call"},
    {kOverflow, "overflow"},
    {kOutOfMemory, "out of memory"},
    {kDivisionByZero, "division by zero"},
    {kOutOfStringSpace, "out of string space"},
    {kOutOfPaper, "out of paper"},
    {kInternalError, "internal error"},
    {kBadFileNumber, "bad file number"},
    {kFileNotFound, "file not found"},
    {kBadFileMode, "bad file mode"},
    {kDeviceIoError, "device I/O error"},
    {kDiskFull, "disk full"},
    {kInputPastEnd, "input past end of file"},
    {kBadFileName, "bad file name"},
    {kTooManyFiles, "too many files"},
    {kDeviceUnavailable, "device unavailable"},
    {kPermissionDenied, "permission denied"},
    {kDiskNotReady, "disk not ready"},
    {kDiskMediaError, "disk media error"},
    {kRenameAcrossDisks, "rename across disks"},
    {kPathFileAccessError, "path/file access error"},
    {kPathNotFound, "path not found"},
};

// The error number of each DOS extended error code from 0; the codes past the end read as 75.
constexpr int kNumberOfDosCode[] = {
    kInternalError,        // 0: no code
    kPathFileAccessError,  // 1: invalid function
    kFileNotFound,         // 2
    kPathNotFound,         // 3
    kTooManyFiles,         // 4
    kPathFileAccessError,  // 5: access denied
    kInternalError,        // 6: invalid handle
    kMemoryControlError,   // 7: memory blocks destroyed
    kOutOfMemory,          // 8
    kMemoryControlError,   // 9: invalid memory block
    kMemoryControlError,   // 10: invalid environment
    kInternalError,        // 11: invalid format
    kInternalError,        // 12: invalid access code
    kInternalError,        // 13: invalid data
    kDeviceUnavailable,    // 14
    kDeviceUnavailable,    // 15: invalid drive
    kPathFileAccessError,  // 16: removing the current directory
    kRenameAcrossDisks,    // 17: not the same device
    kFileNotFound,         // 18: no more files
    kPermissionDenied,     // 19: write-protected disk
    kDeviceUnavailable,    // 20: unknown unit
    kDiskNotReady,         // 21: drive not ready
    kInternalError,        // 22: unknown command
    kDiskMediaError,       // 23: data error (CRC)
    kInternalError,        // 24: bad request length
    kDiskMediaError,       // 25: seek error
    kDiskMediaError,       // 26: unknown medium
    kDiskMediaError,       // 27: sector not found
    kOutOfPaper,           // 28
    kDiskMediaError,       // 29: write fault
    kDiskMediaError,       // 30: read fault
    kDeviceIoError,        // 31: general failure
    kPermissionDenied,     // 32: sharing violation
    kPermissionDenied,     // 33: lock violation
};

}  // namespace

std::string_view error_words(int number) {
  for (const Words& w : kWords) {
    if (w.number == number)
      return w.words;
  }
  return number >= kMemoryControlError ? "memory control error" : "run-time error";
}

int dos_code_for_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return 3;  // path not found
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;  // access denied
    case EROFS:
      return 19;  // write-protected disk
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EIO:
      return 30;  // read fault
    case ENXIO:
    case ENODEV:
      return 21;  // drive not ready
    case EBUSY:
    case ETXTBSY:
      return 32;  // sharing violation
    default:
      return 0;
  }
}

int error_number_for_dos(int dos_code) {
  constexpr int kKnown = static_cast<int>(std::size(kNumberOfDosCode));
  return dos_code >= 0 && dos_code < kKnown ? kNumberOfDosCode[dos_code] : kPathFileAccessError;
}

int error_number_for_errno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENAMETOOLONG:
      return kBadFileName;
    default:
      break;
  }
  const int dos = dos_code_for_errno(err);
  return dos == 0 ? kPathFileAccessError : error_number_for_dos(dos);
}

void raise_errno(int err, std::string detail) {
  throw RuntimeError(error_number_for_errno(err), std::move(detail));
}

void raise_file_errno(int err, std::string file, std::string detail) {
  throw RuntimeError::about_file(error_number_for_errno(err), std::move(file), system_reason(err),
                                 std::move(detail));
}

std::string system_reason(int err) {
  // The C library's text, not the locale's: the program leaves its messages in English.
  const char* text = ::strerrordesc_np(err);
  std::string reason = text != nullptr ? text : "error " + std::to_string(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z'))) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

}  // namespace tarnwell::platform
