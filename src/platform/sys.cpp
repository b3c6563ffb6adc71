/*
 * Passes the file layer's calls straight to the kernel through one shared, stateless object.
 * Results come back as the system gives them, -1 with errno on failure; short counts and EINTR are
 * left to the caller. Only opening a file and listing a directory do more than forward.
 */
#include "platform/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

Sys& system_calls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace tarnwell::platform
