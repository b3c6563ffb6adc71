#include "platform/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnwell::platform {
namespace {

class SystemCalls final : public Sys {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    // O_CLOEXEC is added to whatever the caller asks, so no descriptor opened here passes to a
    // program started by exec.
    return ::open(path, flags | O_CLOEXEC, mode);
  }
  ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) override {
    return ::pread(fd, buf, count, offset);
  }
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    return ::write(fd, buf, count);
  }
  ssize_t pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    return ::pwrite(fd, buf, count, offset);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
  int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
  int lstat(const char* path, struct stat* st) override { return ::lstat(path, st); }
  int stat(const char* path, struct stat* st) override { return ::stat(path, st); }
  int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int fallocate(int fd, int mode, off_t offset, off_t length) override {
    return ::fallocate(fd, mode, offset, length);
  }
  int fcntl_lock(int fd, int cmd, struct flock* lock) override { return ::fcntl(fd, cmd, lock); }
  int close(int fd) override { return ::close(fd); }

  int list_directory(const char* path, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
      return -1;
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
      // readdir returns null both at the end and on an error, and only errno tells them apart, so
      // it is zeroed before each call.
      errno = 0;
    }
    // Saved first because closedir may change errno. After a read error, names keeps the entries
    // found so far.
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
      errno = err;
      return -1;
    }
    return 0;
  }
};

}  // namespace

ssize_t Sys::read(int fd, void* buf, std::size_t count) {
  return ::read(fd, buf, count);
}
int Sys::fsync(int fd) {
  return ::fsync(fd);
}
int Sys::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int Sys::fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int Sys::futimens(int fd, const struct timespec times[2]) {
  return ::futimens(fd, times);
}
int Sys::mkostemp(char* pattern, int flags) {
  return ::mkostemp(pattern, flags | O_CLOEXEC);
}
int Sys::rename(const char* from, const char* to, unsigned flags) {
  if (flags == 0)
    return ::rename(from, to);
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
int Sys::link(const char* existing, const char* name) {
  return ::link(existing, name);
}
int Sys::unlink(const char* path) {
  return ::unlink(path);
}
ssize_t Sys::flistxattr(int fd, char* list, std::size_t size) {
  return ::flistxattr(fd, list, size);
}
ssize_t Sys::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int Sys::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}

Sys& system_calls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace tarnwell::platform
