// A Sys for tests, so that any system call of the file layer can be made to fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys.h"

namespace tarnwell::testing {

// The kinds of call, for counting and for choosing which one fails.
enum class SysCall {
  kOpen,
  kPread,
  kWrite,
  kPwrite,
  kLseek,
  kFstat,
  kLstat,
  kStat,
  kFtruncate,
  kFallocate,
  kClose,
  kListDirectory,
  kFcntlLock,
  kRead,
  kFsync,
  kFchmod,
  kFchown,
  kFutimens,
  kMkostemp,
  kRename,
  kLink,
  kUnlink,
  kFlistxattr,
  kFgetxattr,
  kFsetxattr,
};
inline constexpr std::size_t kSysCallKinds = 25;

// A Sys for tests: passes every call on to another Sys and counts the calls of each kind; the
// calls it was told about fail with a chosen errno instead, or (reads and writes) move fewer
// bytes than asked. A failing close still closes the descriptor, as Linux does. Safe to share
// between threads: calls are counted and matched against the rules under a lock, and rules tied
// to a file offset pick the same call whatever order the threads make them in.
class FaultySys : public platform::Sys {
 public:
  explicit FaultySys(platform::Sys& next = platform::system_calls()) : next_(next) {}

  // Call number `nth` of kind `call` (1-based, counted over this object's life) and the
  // `times` - 1 calls after it fail with `err`; `times` of kForever: every call from `nth` on.
  static constexpr int kForever = 0;
  void fail(SysCall call, int nth, int err, int times = 1);
  // The same calls (reads or writes) move at most `bytes` bytes.
  void limit(SysCall call, int nth, std::size_t bytes, int times = 1);
  // Every positioned read or write (pread, pwrite) whose bytes would include byte `offset` of
  // the file fails with `err`; with `err` 0 it moves only the bytes before `offset` instead.
  void fail_at(SysCall call, std::int64_t offset, int err);

  // How many calls of this kind were made.
  int count(SysCall call) const {
    std::lock_guard lock(mutex_);
    return counts_[index(call)];
  }
  // The flags of every open, in order.
  const std::vector<int>& open_flags() const { return open_flags_; }

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buf, std::size_t count) override;
  ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) override;
  ssize_t write(int fd, const void* buf, std::size_t count) override;
  ssize_t pwrite(int fd, const void* buf, std::size_t count, off_t offset) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int fstat(int fd, struct stat* st) override;
  int lstat(const char* path, struct stat* st) override;
  int stat(const char* path, struct stat* st) override;
  int ftruncate(int fd, off_t length) override;
  int fallocate(int fd, int mode, off_t offset, off_t length) override;
  int fcntl_lock(int fd, int cmd, struct flock* lock) override;
  int close(int fd) override;
  int fsync(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int futimens(int fd, const struct timespec times[2]) override;
  int mkostemp(char* pattern, int flags) override;
  int rename(const char* from, const char* to, unsigned flags) override;
  int link(const char* existing, const char* name) override;
  int unlink(const char* path) override;
  ssize_t flistxattr(int fd, char* list, std::size_t size) override;
  ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size) override;
  int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override;
  int list_directory(const char* path, std::vector<std::string>& names) override;

 private:
  struct Rule {
    SysCall call;
    int first;
    int last;  // kForever: no end
    int err;   // 0: a limit rule
    std::size_t bytes;
    std::int64_t at = -1;  // >= 0: a rule for the calls whose bytes include this offset
  };
  static std::size_t index(SysCall call) { return static_cast<std::size_t>(call); }
  // Counts the call; returns the errno it must fail with (0: none) and narrows `count`. A
  // positioned call passes its offset.
  int enter(SysCall call, std::size_t* count, std::int64_t offset = -1);
  // The same, with errno set when the call must fail.
  bool fails(SysCall call, std::size_t* count = nullptr, std::int64_t offset = -1);

  platform::Sys& next_;
  std::array<int, kSysCallKinds> counts_{};
  std::vector<Rule> rules_;
  std::vector<int> open_flags_;
  mutable std::mutex mutex_;
};

}  // namespace tarnwell::testing
