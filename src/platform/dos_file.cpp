#include "platform/dos_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/file_locks.h"
#include "platform/paths.h"
#include "platform/retry.h"
#include "platform/standard_streams.h"

namespace tarnwell::platform {
namespace {

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

using error::kBadFileMode;
constexpr int kPipeWaitMs = 50;  // between the tries of opening a pipe that has no reader
// DOS's write-protected: the file cannot be written now.
constexpr int kFileBusy = error::kPermissionDenied;

int open_retrying(Sys& sys, const std::string& path, int flags,
                  mode_t new_file_mode = DosFile::kNewFileMode) {
  return retry_on_eintr([&] { return sys.open(path.c_str(), flags | O_NOCTTY, new_file_mode); });
}

struct Opened {
  int fd = -1;
  FileAccess access = FileAccess::kReadWrite;
  int refusal = 0;  // why the missing access was refused
  int err = 0;      // why the file could not be opened at all
};

// Read/write first. A missing file is created; any other refusal falls back to write-only and
// then to read-only. The file is never cut.
Opened open_with_fallbacks(Sys& sys, const std::string& path, mode_t new_file_mode) {
  Opened o;
  o.fd = open_retrying(sys, path, O_RDWR);
  if (o.fd >= 0)
    return o;
  if (errno == ENOENT) {
    o.fd = open_retrying(sys, path, O_RDWR | O_CREAT, new_file_mode);
    if (o.fd < 0)
      o.err = errno;
    return o;
  }
  const int rw_refusal = errno;
  o.fd = open_retrying(sys, path, O_WRONLY);
  if (o.fd >= 0) {
    o.access = FileAccess::kWriteOnly;
    o.refusal = rw_refusal;
    return o;
  }
  const int wo_refusal = errno;
  o.fd = open_retrying(sys, path, O_RDONLY);
  if (o.fd >= 0) {
    o.access = FileAccess::kReadOnly;
    o.refusal = wo_refusal;
    return o;
  }
  o.err = errno;
  return o;
}

// The controlling terminal's own name, /dev/tty, is this device.
const dev_t kControllingTerminal = makedev(5, 0);

// Whether a character device is the terminal the program runs on: written to, cipher bytes
// would land on its own screen; read, the keyboard would be the file.
bool is_own_terminal(const struct stat& st) {
  if (!S_ISCHR(st.st_mode))
    return false;
  if (st.st_rdev == kControllingTerminal)
    return true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat own {};
    if (::isatty(fd) == 1 && ::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) &&
        own.st_rdev == st.st_rdev) {
      return true;
    }
  }
  return false;
}

// After a read-only open found nothing: true when only the file itself is missing (its folder
// is there, or the name is a symbolic link to nothing), false when a folder on the way is.
bool only_the_file_is_missing(Sys& sys, const std::string& path) {
  struct stat st {};
  if (sys.lstat(path.c_str(), &st) == 0)
    return S_ISLNK(st.st_mode);
  return sys.stat(folder_of(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

DosFile DosFile::open(Sys& sys, const std::string& path, std::string name, mode_t new_file_mode) {
  const Opened o = open_with_fallbacks(sys, path, new_file_mode);
  if (o.fd < 0)
    raise_file_errno(o.err, name);
  DosFile file(sys, o.fd, o.access, o.refusal, std::move(name), path);
  file.check_opened();
  return file;
}

DosFile DosFile::open_input(Sys& sys, const std::string& path, std::string name) {
  // Without blocking: a pipe with no writer would otherwise hold the open, and the program with
  // it, until one comes, when its length (0: it is no file to process) is all the job wants.
  const int fd = open_retrying(sys, path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT && only_the_file_is_missing(sys, path))
      return DosFile();
    raise_file_errno(err, name);
  }
  // Reads wait as ever once it is open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  DosFile file(sys, fd, FileAccess::kReadOnly, EBADF, std::move(name), path);
  file.check_opened();
  file.lock_for_the_job(LockFor::kReading);
  return file;
}

void DosFile::lock_for_the_job(LockFor what) {
  // A read-only output has nothing to write over: it fails at its first write anyway.
  if (what == LockFor::kWriting && access_ == FileAccess::kReadOnly)
    return;
  // The output is looked at afresh (as ever: its status decides), the input as it was opened.
  struct stat st {};
  if (what == LockFor::kWriting ? sys_->fstat(fd_, &st) != 0 : !regular_)
    return;
  if (what == LockFor::kReading)
    st.st_mode = S_IFREG;
  switch (lock_for_job(*sys_, fd_, st, what)) {
    case Holder::kNone:
      return;
    case Holder::kReader:
      throw RuntimeError::about_file(kFileBusy, name_, "in use as the input of another job");
    case Holder::kWriter:
      throw RuntimeError::about_file(kFileBusy, name_, "in use as the output of another job");
  }
}

void DosFile::unlock() {
  if (fd_ >= 0)
    unlock_for_job(*sys_, fd_);
}

void DosFile::check_opened() {
  struct stat st {};
  if (sys_->fstat(fd_, &st) != 0)
    raise(errno, "");
  // Linux lets a directory be opened for reading; DOS never opened one as a file.
  if (S_ISDIR(st.st_mode))
    raise(EISDIR, "");
  regular_ = S_ISREG(st.st_mode);
  if (is_own_terminal(st))
    throw RuntimeError::about_file(kBadFileMode, name_, "the program's own terminal");
}

DosFile DosFile::open_standard_output(Sys& sys, const std::string& path, std::string name) {
  // Closed when the program started: what stands in for it now is no place for the data.
  if (closed_at_start(STDOUT_FILENO))
    raise_file_errno(EBADF, name);
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0)
    raise_file_errno(errno, name);
  const int flags = ::fcntl(fd, F_GETFL);
  const FileAccess access = (flags & O_ACCMODE) == O_WRONLY   ? FileAccess::kWriteOnly
                            : (flags & O_ACCMODE) == O_RDONLY ? FileAccess::kReadOnly
                                                              : FileAccess::kReadWrite;
  DosFile file(sys, fd, access, EBADF, std::move(name), path);
  file.standard_output_ = true;
  file.check_opened();
  file.lock_for_the_job(LockFor::kWriting);
  return file;
}

DosFile DosFile::open_output(Sys& sys, const std::string& path, std::string name, PipeWait wait,
                             mode_t new_file_mode) {
  // The program's own standard output is written through the descriptor it was given, in the
  // mode the shell opened it in (">>" appends), and never cut: opened again by its name, it
  // would be written from byte 0 and cut, and a file the user appends to would lose its past.
  if (same_file(STDOUT_FILENO, path))
    return open_standard_output(sys, path, std::move(name));
  struct stat st {};
  if (sys.stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    DosFile file = open(sys, path, std::move(name), new_file_mode);
    file.lock_for_the_job(LockFor::kWriting);
    return file;
  }
  if (!wait) {
    const int fd = open_retrying(sys, path, O_WRONLY);
    if (fd < 0)
      raise_file_errno(errno, name);
    return DosFile(sys, fd, FileAccess::kWriteOnly, EBADF, std::move(name), path);
  }
  // Without blocking, a pipe with no reader refuses the open (ENXIO) until one comes.
  int fd;
  while ((fd = open_retrying(sys, path, O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO) {
    wait();
    ::poll(nullptr, 0, kPipeWaitMs);
  }
  if (fd < 0)
    raise_file_errno(errno, name);
  DosFile file(sys, fd, FileAccess::kWriteOnly, EBADF, std::move(name), path);
  file.pipe_wait_ = std::move(wait);
  return file;
}

DosFile::DosFile(Sys& sys, int fd, FileAccess access, int refusal, std::string name,
                 std::string path)
    : sys_(&sys),
      fd_(fd),
      access_(access),
      refusal_(refusal),
      name_(std::move(name)),
      path_(std::move(path)) {}

DosFile::DosFile(DosFile&& other) noexcept
    : sys_(other.sys_),
      fd_(std::exchange(other.fd_, -1)),
      access_(other.access_),
      refusal_(other.refusal_),
      position_(other.position_),
      reserved_(other.reserved_),
      name_(std::move(other.name_)),
      pipe_wait_(std::move(other.pipe_wait_)),
      path_(std::move(other.path_)),
      standard_output_(other.standard_output_),
      regular_(other.regular_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    close_quietly();
    sys_ = other.sys_;
    fd_ = std::exchange(other.fd_, -1);
    access_ = other.access_;
    refusal_ = other.refusal_;
    position_ = other.position_;
    reserved_ = other.reserved_;
    name_ = std::move(other.name_);
    pipe_wait_ = std::move(other.pipe_wait_);
    path_ = std::move(other.path_);
    standard_output_ = other.standard_output_;
    regular_ = other.regular_;
  }
  return *this;
}

void DosFile::raise(int err, const char* doing) const {
  raise_file_errno(err, name_, doing);
}

std::int64_t DosFile::length() {
  struct stat st {};
  if (sys_->fstat(fd_, &st) != 0)
    raise(errno, "measuring");
  if (S_ISREG(st.st_mode))
    return st.st_size;
  if (!S_ISBLK(st.st_mode))
    return 0;
  const off_t end = sys_->lseek(fd_, 0, SEEK_END);
  if (end < 0 || sys_->lseek(fd_, position_, SEEK_SET) < 0)
    raise(errno, "measuring");
  return end;
}

IoResult DosFile::read_at(std::int64_t offset, std::span<std::uint8_t> buf) const {
  if (buf.empty())
    return {};
  if (const int refused = refusal_of_reads())
    return {0, refused};
  return read_into(*sys_, fd_, buf, static_cast<off_t>(offset), /*fill=*/true);
}

IoResult DosFile::write(std::span<const std::uint8_t> data) {
  if (data.empty())
    return {};
  if (const int refused = refusal_of_writes())
    return {0, refused};
  // A pipe written without blocking is full while its reader takes nothing: wait until it has
  // room, letting the user end the program meanwhile.
  const IoResult r = write_from(*sys_, fd_, data, std::nullopt, {{}, pipe_wait_});
  position_ += static_cast<std::int64_t>(r.bytes);
  return r;
}

IoResult DosFile::write_at(std::int64_t offset, std::span<const std::uint8_t> data) const {
  if (data.empty())
    return {};
  if (const int refused = refusal_of_writes())
    return {0, refused};
  return write_from(*sys_, fd_, data, static_cast<off_t>(offset));
}

void DosFile::move_to(std::int64_t offset) {
  if (sys_->lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    raise(errno, "writing");
  position_ = offset;
}

bool DosFile::is_regular() const {
  struct stat st {};
  if (sys_->fstat(fd_, &st) != 0)
    raise(errno, "measuring");
  return S_ISREG(st.st_mode);
}

bool DosFile::same_file_as(const DosFile& other) const {
  struct stat mine {};
  struct stat theirs {};
  if (sys_->fstat(fd_, &mine) != 0)
    raise(errno, "measuring");
  if (other.sys_->fstat(other.fd_, &theirs) != 0)
    other.raise(errno, "measuring");
  return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool reserve_space(Sys& sys, int fd, std::int64_t length) {
  struct stat st {};
  if (length <= 0 || sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  const int rc = retry_on_eintr(
      [&] { return sys.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)); });
  // A refused reservation may still have taken some blocks (ext4 keeps what it got before
  // running out): give them back, so that a nearly full disk takes the same bytes as before.
  if (rc != 0) {
    release_space_past_end(sys, fd, length);
    return false;
  }
  return true;
}

void release_space_past_end(Sys& sys, int fd, std::int64_t reserved) noexcept {
  struct stat st {};
  // Cutting a file to its own length frees the blocks past its end (ext4, tmpfs, xfs); a hole
  // punched there would not, ext4 ignoring holes past the end.
  if (sys.fstat(fd, &st) == 0 && st.st_size < reserved)
    sys.ftruncate(fd, st.st_size);
}

bool DosFile::reserve(std::int64_t length) {
  if (access_ == FileAccess::kReadOnly || !reserve_space(*sys_, fd_, length))
    return false;
  reserved_ = length;
  return true;
}

void DosFile::release_reserved() noexcept {
  if (fd_ >= 0 && reserved_ > 0)
    release_space_past_end(*sys_, fd_, reserved_);
  reserved_ = 0;
}

void DosFile::cut_to(std::int64_t length) {
  if (standard_output_)
    return;
  struct stat st {};
  if (sys_->fstat(fd_, &st) != 0)
    raise(errno, "cutting");
  if (!S_ISREG(st.st_mode) || st.st_size <= length)
    return;
  if (retry_on_eintr([&] { return sys_->ftruncate(fd_, static_cast<off_t>(length)); }) != 0)
    raise(errno, "cutting");
}

void DosFile::close() {
  if (fd_ < 0)
    return;
  const int fd = std::exchange(fd_, -1);
  // An interrupted close has still released the descriptor on Linux: not a failure.
  if (sys_->close(fd) != 0 && errno != EINTR)
    raise(errno, "closing");
}

void DosFile::close_quietly() noexcept {
  if (fd_ >= 0)
    sys_->close(std::exchange(fd_, -1));
}

}  // namespace tarnwell::platform
