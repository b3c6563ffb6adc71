// The system calls of the file layer, behind one thin seam: every open, read, write, seek,
// status, cut, close and directory listing of a file goes through a Sys, so that a test can
// make any one of them fail with the errno it chooses.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tarnwell::platform {

// Each call behaves as its POSIX namesake: the same result, -1 and errno on failure. Nothing
// here retries or loops; the callers do (EINTR, short reads and writes).
class Sys {
 public:
  virtual ~Sys() = default;

  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) = 0;
  virtual ssize_t write(int fd, const void* buf, std::size_t count) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;
  virtual int fstat(int fd, struct stat* st) = 0;
  virtual int lstat(const char* path, struct stat* st) = 0;
  virtual int stat(const char* path, struct stat* st) = 0;
  virtual int ftruncate(int fd, off_t length) = 0;
  virtual int close(int fd) = 0;
  // The names in directory `path`, without "." and "..", in the order the system gives them.
  virtual int list_directory(const char* path, std::vector<std::string>& names) = 0;
};

// The real system calls. Stateless; one for the whole run.
Sys& system_calls();

// The kinds of call, for counting and for choosing which one fails.
enum class SysCall {
  kOpen,
  kPread,
  kWrite,
  kLseek,
  kFstat,
  kLstat,
  kStat,
  kFtruncate,
  kClose,
  kListDirectory,
};
inline constexpr std::size_t kSysCallKinds = 10;

// A Sys for tests: passes every call on to another Sys and counts the calls of each kind; the
// calls it was told about fail with a chosen errno instead, or (reads and writes) move fewer
// bytes than asked. A failing close still closes the descriptor, as Linux does.
class FaultySys : public Sys {
 public:
  explicit FaultySys(Sys& next = system_calls()) : next_(next) {}

  // Call number `nth` of kind `call` (1-based, counted over this object's life) and the
  // `times` - 1 calls after it fail with `err`; `times` of kForever: every call from `nth` on.
  static constexpr int kForever = 0;
  void fail(SysCall call, int nth, int err, int times = 1);
  // The same calls (reads or writes) move at most `bytes` bytes.
  void limit(SysCall call, int nth, std::size_t bytes, int times = 1);

  // How many calls of this kind were made.
  int count(SysCall call) const { return counts_[index(call)]; }
  // The flags of every open, in order.
  const std::vector<int>& open_flags() const { return open_flags_; }

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) override;
  ssize_t write(int fd, const void* buf, std::size_t count) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int fstat(int fd, struct stat* st) override;
  int lstat(const char* path, struct stat* st) override;
  int stat(const char* path, struct stat* st) override;
  int ftruncate(int fd, off_t length) override;
  int close(int fd) override;
  int list_directory(const char* path, std::vector<std::string>& names) override;

 private:
  struct Rule {
    SysCall call;
    int first;
    int last;  // kForever: no end
    int err;   // 0: a limit rule
    std::size_t bytes;
  };
  static std::size_t index(SysCall call) { return static_cast<std::size_t>(call); }
  // Counts the call; returns the errno it must fail with (0: none) and narrows `count`.
  int enter(SysCall call, std::size_t* count);
  // The same, with errno set when the call must fail.
  bool fails(SysCall call, std::size_t* count = nullptr);

  Sys& next_;
  std::array<int, kSysCallKinds> counts_{};
  std::vector<Rule> rules_;
  std::vector<int> open_flags_;
};

}  // namespace tarnwell::platform
