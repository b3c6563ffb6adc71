// A file opened the way DOS opened one for byte access: read/write if the system allows it, else
// write-only, else read-only; a missing file is created empty; an existing file is never cut on
// opening; reading and writing start at byte 0. Lengths and offsets are 64-bit. An input is only
// ever read: it is opened read-only and never created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/file_locks.h"
#include "platform/sys.h"
#include "platform/transfer.h"

namespace tarnwell::platform {

enum class FileAccess { kReadWrite, kWriteOnly, kReadOnly };

// Reserves disk blocks for the first `length` bytes of the regular file open as `fd`
// (FALLOC_FL_KEEP_SIZE: its length stays as it is), so that writing them later finds the space
// ready. False when the file system refuses (no support, not enough space) or the file is not
// a regular one; whatever a refused call took is given back, so nothing is left reserved.
bool reserve_space(Sys& sys, int fd, std::int64_t length);
// Gives back the blocks reserved for `reserved` bytes that lie past the file's current end.
void release_space_past_end(Sys& sys, int fd, std::int64_t reserved) noexcept;

// Called again and again, a moment apart, while an output pipe waits for a reader or for its
// reader to take more: it shows that the program waits, and may throw to end the wait (the
// user ends the program). Without one, a pipe is waited for as any pipe writer waits.
using PipeWait = std::function<void()>;

class DosFile {
 public:
  // The mode of a file created without one of its own to take: a file of normal attributes.
  static constexpr mode_t kNewFileMode = 0666;

  // Opens `path`, the system's name for the file (UTF-8). `name` is the name as the program
  // holds it (code page 437), used in the details of errors. A directory is refused (error 75),
  // and so is the program's own terminal (/dev/tty, or the device of its standard input, output
  // or error), as a device name is (error 54). Refusals raise RuntimeError with the error number
  // of their errno.
  // A file it creates gets `new_file_mode` less the umask.
  static DosFile open(Sys& sys, const std::string& path, std::string name,
                      mode_t new_file_mode = kNewFileMode);

  // An input: opened read-only, never created, so that naming a file to read changes nothing on
  // the disk; a regular one is read-locked for the job while it is open. A file that is not there
  // (a dangling symbolic link included) gives a file that is not open; a directory on the way that
  // is not there is still error 76.
  static DosFile open_input(Sys& sys, const std::string& path, std::string name);

  // The same for an output. The program's own standard output (by device and inode, as
  // /dev/stdout names it) is its descriptor, duplicated: written where the shell left it, in its
  // mode, and never cut; one that was closed at start is refused (EBADF). A pipe (a FIFO, or
  // /dev/stdout on a pipe) is opened write-only, waiting for a reader as any writer of a pipe does:
  // opened read/write, the program would hold a read end of its own and wait for ever once the real
  // reader went away; write-only, such a write fails (EPIPE) and is reported. With `wait`, a pipe
  // is opened and written without blocking, and `wait` runs between the tries while it cannot go
  // on. A regular file is locked for the job while it is open: one that another job holds is
  // refused (error 70).
  // A new output gets `new_file_mode` less the umask.
  static DosFile open_output(Sys& sys, const std::string& path, std::string name,
                             PipeWait wait = {}, mode_t new_file_mode = kNewFileMode);

  DosFile() = default;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile() { close_quietly(); }

  bool is_open() const { return fd_ >= 0; }
  FileAccess access() const { return access_; }
  const std::string& name() const { return name_; }
  // The system's name the file was opened by (UTF-8).
  const std::string& path() const { return path_; }
  // The descriptor, for a file job that moves the bytes itself (job::run); this file keeps it.
  int descriptor() const { return fd_; }
  // The errno every read (write) of this file gets because it was opened without that access,
  // or 0.
  int refusal_of_reads() const { return access_ == FileAccess::kWriteOnly ? refusal_ : 0; }
  int refusal_of_writes() const { return access_ == FileAccess::kReadOnly ? refusal_ : 0; }
  // The wait of a pipe written without blocking, or nothing.
  const PipeWait& pipe_wait() const { return pipe_wait_; }
  // An output that is the program's own standard output: written in sequence where the shell
  // left it, never cut, never written at offsets.
  bool is_standard_output() const { return standard_output_; }

  // The file's length in bytes: a regular file's size, a block device's end; 0 for anything
  // else (a terminal, a pipe). Raises RuntimeError.
  std::int64_t length();

  // Reads buf.size() bytes from `offset`, retrying interrupted calls and looping over short
  // reads. Fewer bytes with err 0 means the file ended.
  // Several threads may read different parts of a file at once.
  IoResult read_at(std::int64_t offset, std::span<std::uint8_t> buf) const;

  // Writes all of `data` at the current position, which then moves on. A write that stores
  // nothing ends with ENOSPC (the disk is full).
  IoResult write(std::span<const std::uint8_t> data);

  // Writes all of `data` at `offset`, looping and ending as write() does, without using or
  // moving the current position. Several threads may write different parts of a file at once.
  IoResult write_at(std::int64_t offset, std::span<const std::uint8_t> data) const;

  // True for a regular file. Raises RuntimeError when the file cannot be measured.
  bool is_regular() const;
  // True when both are open on the same file (the same device and inode).
  bool same_file_as(const DosFile& other) const;

  // reserve_space() for this file. A read-only file reserves nothing.
  bool reserve(std::int64_t length);
  // Gives back the blocks reserved past the file's current end (after a job that did not
  // write all it reserved). Never throws.
  void release_reserved() noexcept;

  // Bytes written since the file was opened: the current position.
  std::int64_t position() const { return position_; }
  // Counts `bytes` written in sequence through descriptor() by a file job.
  void advance(std::int64_t bytes) { position_ += bytes; }
  // Moves the current position to `offset`, as after writing the bytes before it with
  // write_at(). Raises RuntimeError.
  void move_to(std::int64_t offset);

  // Cuts a regular file that is longer than `length` down to it. Raises RuntimeError.
  void cut_to(std::int64_t length);

  // Gives up the job's lock, before the same file is opened and locked as the output of a job
  // in place.
  void unlock();

  // Closes the file. Raises RuntimeError when the system reports a failure (the file is closed
  // all the same). Closing a file that is not open does nothing.
  void close();
  void close_quietly() noexcept;

 private:
  DosFile(Sys& sys, int fd, FileAccess access, int refusal, std::string name, std::string path);
  static DosFile open_standard_output(Sys& sys, const std::string& path, std::string name);
  // `doing` is what failed, "" for opening.
  [[noreturn]] void raise(int err, const char* doing) const;
  // Refuses what must not be used as a file once it is open: a directory, the terminal.
  void check_opened();
  // The job's lock on a regular file while it is open (platform/file_locks.h): a read lock on
  // an input, a write lock on an output. Another job's conflicting lock refuses the file
  // (error 70) before anything is written.
  void lock_for_the_job(LockFor what);

  Sys* sys_ = nullptr;
  int fd_ = -1;
  FileAccess access_ = FileAccess::kReadWrite;
  // Why the system refused the access this file lacks: a read-only file answers a write, and
  // a write-only file a read, with this errno (EACCES, EROFS, ...).
  int refusal_ = 0;
  std::int64_t position_ = 0;
  std::int64_t reserved_ = 0;  // the length reserve() made room for
  std::string name_;
  PipeWait pipe_wait_;  // set for a pipe written without blocking
  std::string path_;
  bool standard_output_ = false;
  bool regular_ = false;  // as it was when opened
};

}  // namespace tarnwell::platform
