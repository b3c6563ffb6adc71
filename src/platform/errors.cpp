#include "platform/errors.h"

#include <cerrno>
#include <cstring>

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

std::string_view error_words(int number) {
  switch (number) {
    case 5:
      return "illegal function call";
    case 6:
      return "overflow";
    case 7:
      return "out of memory";
    case 11:
      return "division by zero";
    case 14:
      return "out of string space";
    case 27:
      return "out of paper";
    case 51:
      return "internal error";
    case 52:
      return "bad file number";
    case 53:
      return "file not found";
    case 54:
      return "bad file mode";
    case 57:
      return "device I/O error";
    case 61:
      return "disk full";
    case 62:
      return "input past end of file";
    case 64:
      return "bad file name";
    case 67:
      return "too many files";
    case 68:
      return "device unavailable";
    case 70:
      return "permission denied";
    case 71:
      return "disk not ready";
    case 72:
      return "disk media error";
    case 74:
      return "rename across disks";
    case 75:
      return "path/file access error";
    case 76:
      return "path not found";
    default:
      return number >= 241 ? "memory control error" : "run-time error";
  }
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
  switch (dos_code) {
    case 0:
      return 51;
    case 1:
      return 75;
    case 2:
      return 53;
    case 3:
      return 76;
    case 4:
      return 67;
    case 5:
      return 75;
    case 6:
      return 51;
    case 7:
    case 9:
    case 10:
      return 241;
    case 8:
      return 7;
    case 11:
    case 12:
    case 13:
      return 51;
    case 14:
    case 15:
    case 20:
      return 68;
    case 16:
      return 75;
    case 17:
      return 74;
    case 18:
      return 53;
    case 19:
      return 70;
    case 21:
      return 71;
    case 22:
    case 24:
      return 51;
    case 23:
    case 25:
    case 26:
    case 27:
    case 29:
    case 30:
      return 72;
    case 28:
      return 27;
    case 31:
      return 57;
    case 32:
    case 33:
      return 70;
    default:
      return 75;  // 34 and above
  }
}

int error_number_for_errno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;
    case ENAMETOOLONG:
      return 64;
    default:
      break;
  }
  const int dos = dos_code_for_errno(err);
  return dos == 0 ? 75 : error_number_for_dos(dos);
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
