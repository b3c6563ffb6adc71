// The system calls of the file layer, behind one thin seam: every open, read, write, seek,
// status, cut, space reservation, flush, close, rename and directory listing of a file goes
// through a Sys, so that a test can make any one of them fail with the errno it chooses
// (tests/support/faulty_sys.h).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwell::platform {

// Each call behaves as its POSIX namesake: the same result, -1 and errno on failure. Nothing
// here retries or loops; the callers do (EINTR, short reads and writes).
class Sys {
 public:
  Sys() = default;
  virtual ~Sys() = default;
  // A seam is passed by reference, never copied (nor assigned over through a reference).
  Sys(const Sys&) = delete;
  Sys& operator=(const Sys&) = delete;

  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) = 0;
  virtual ssize_t write(int fd, const void* buf, std::size_t count) = 0;
  virtual ssize_t pwrite(int fd, const void* buf, std::size_t count, off_t offset) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;
  virtual int lstat(const char* path, struct stat* st) = 0;
  virtual int stat(const char* path, struct stat* st) = 0;
  virtual int ftruncate(int fd, off_t length) = 0;
  virtual int fallocate(int fd, int mode, off_t offset, off_t length) = 0;
  // fcntl(fd, cmd, lock) for the record-lock commands (F_OFD_SETLK and the like).
  virtual int fcntl_lock(int fd, int cmd, struct flock* lock) = 0;
  virtual int close(int fd) = 0;

  // The calls of a job that reads in sequence and replaces its output by a rename. Each is the
  // real system call unless a Sys overrides it, so a Sys that watches only the calls above (a
  // test's) needs nothing more.
  virtual ssize_t read(int fd, void* buf, std::size_t count);
  virtual int fsync(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int futimens(int fd, const struct timespec times[2]);
  // mkostemp(3): a new file from `pattern` (ending in XXXXXX, which is replaced), opened
  // read/write with `flags` and O_CLOEXEC added.
  virtual int mkostemp(char* pattern, int flags);
  // renameat2(2) on names relative to the working folder: `flags` 0 or RENAME_NOREPLACE.
  virtual int rename(const char* from, const char* to, unsigned flags);
  virtual int link(const char* existing, const char* name);
  virtual int unlink(const char* path);
  // The extended attributes of an open file (ACLs among them), as flistxattr(2), fgetxattr(2)
  // and fsetxattr(2).
  virtual ssize_t flistxattr(int fd, char* list, std::size_t size);
  virtual ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size);
  virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
  // The names in directory `path`, without "." and "..", in the order the system gives them.
  virtual int list_directory(const char* path, std::vector<std::string>& names) = 0;
};

// The real system calls. Stateless, so safe from any thread; one for the whole run.
Sys& system_calls();

}  // namespace tarnwell::platform
