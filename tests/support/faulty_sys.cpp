#include "support/faulty_sys.h"

#include <algorithm>
#include <cerrno>

namespace tarnwell::testing {

void FaultySys::fail(SysCall call, int nth, int err, int times) {
  rules_.push_back({call, nth, times == kForever ? kForever : nth + times - 1, err, 0});
}

void FaultySys::limit(SysCall call, int nth, std::size_t bytes, int times) {
  rules_.push_back({call, nth, times == kForever ? kForever : nth + times - 1, 0, bytes});
}

int FaultySys::enter(SysCall call, std::size_t* count) {
  const int n = ++counts_[index(call)];
  int err = 0;
  for (const Rule& rule : rules_) {
    if (rule.call != call || n < rule.first || (rule.last != kForever && n > rule.last)) {
      continue;
    }
    if (rule.err != 0) {
      err = rule.err;
    } else if (count != nullptr) {
      *count = std::min(*count, rule.bytes);
    }
  }
  return err;
}

bool FaultySys::fails(SysCall call, std::size_t* count) {
  const int err = enter(call, count);
  if (err == 0)
    return false;
  errno = err;
  return true;
}

int FaultySys::open(const char* path, int flags, mode_t mode) {
  open_flags_.push_back(flags);
  if (fails(SysCall::kOpen))
    return -1;
  return next_.open(path, flags, mode);
}

ssize_t FaultySys::pread(int fd, void* buf, std::size_t count, off_t offset) {
  if (fails(SysCall::kPread, &count))
    return -1;
  return next_.pread(fd, buf, count, offset);
}

ssize_t FaultySys::write(int fd, const void* buf, std::size_t count) {
  if (fails(SysCall::kWrite, &count))
    return -1;
  return next_.write(fd, buf, count);
}

off_t FaultySys::lseek(int fd, off_t offset, int whence) {
  if (fails(SysCall::kLseek))
    return -1;
  return next_.lseek(fd, offset, whence);
}

int FaultySys::fstat(int fd, struct stat* st) {
  if (fails(SysCall::kFstat))
    return -1;
  return next_.fstat(fd, st);
}

int FaultySys::lstat(const char* path, struct stat* st) {
  if (fails(SysCall::kLstat))
    return -1;
  return next_.lstat(path, st);
}

int FaultySys::stat(const char* path, struct stat* st) {
  if (fails(SysCall::kStat))
    return -1;
  return next_.stat(path, st);
}

int FaultySys::ftruncate(int fd, off_t length) {
  if (fails(SysCall::kFtruncate))
    return -1;
  return next_.ftruncate(fd, length);
}

int FaultySys::close(int fd) {
  if (fails(SysCall::kClose)) {
    const int err = errno;
    next_.close(fd);  // Linux releases the descriptor even when close reports a failure
    errno = err;
    return -1;
  }
  return next_.close(fd);
}

int FaultySys::list_directory(const char* path, std::vector<std::string>& names) {
  if (fails(SysCall::kListDirectory))
    return -1;
  return next_.list_directory(path, names);
}

}  // namespace tarnwell::testing
