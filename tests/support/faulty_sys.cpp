#include "support/faulty_sys.h"

#include <algorithm>
#include <cerrno>

namespace tarnwell::testing {

// The range is stored with both ends included: nth 3 and times 2 give calls 3 and 4.
void FaultySys::fail(SysCall call, int nth, int err, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({call, nth, times == kForever ? kForever : nth + times - 1, err, 0});
}

void FaultySys::limit(SysCall call, int nth, std::size_t bytes, int times) {
  std::lock_guard lock(mutex_);
  rules_.push_back({call, nth, times == kForever ? kForever : nth + times - 1, 0, bytes});
}

// The range from call 1 without end makes the offset alone decide.
void FaultySys::fail_at(SysCall call, std::int64_t offset, int err) {
  std::lock_guard lock(mutex_);
  rules_.push_back({call, 1, kForever, err, 0, offset});
}

// All rules are looked at, without stopping at the first match: among matching errors the last one
// added wins, and limits keep the smallest count. Calls that fail are counted too.
int FaultySys::enter(SysCall call, std::size_t* count, std::int64_t offset) {
  std::lock_guard lock(mutex_);
  const int n = ++counts_[index(call)];
  int err = 0;
  for (const Rule& rule : rules_) {
    if (rule.call != call || n < rule.first || (rule.last != kForever && n > rule.last)) {
      continue;
    }
    if (rule.at >= 0) {
      // This uses the count as earlier rules left it. Without a count the range is empty, so the
      // rule is skipped and the null pointer is not written through.
      const auto wanted = count != nullptr ? static_cast<std::int64_t>(*count) : 0;
      // With rule.at 100, a call for 50 bytes at offset 64 covers 64 to 113 and matches; if err is
      // 0, its count becomes 36. A call starting at 100 is cut to 0.
      if (offset < 0 || rule.at < offset || rule.at >= offset + wanted)
        continue;
      if (rule.err != 0)
        err = rule.err;
      else
        *count = static_cast<std::size_t>(rule.at - offset);
    } else if (rule.err != 0) {
      err = rule.err;
    } else if (count != nullptr) {
      *count = std::min(*count, rule.bytes);
    }
  }
  return err;
}

bool FaultySys::fails(SysCall call, std::size_t* count, std::int64_t offset) {
  const int err = enter(call, count, offset);
  if (err == 0)
    return false;
  errno = err;
  return true;
}

int FaultySys::open(const char* path, int flags, mode_t mode) {
  {
    // Flags are noted before the rules are asked, so refused opens are listed as well.
    std::lock_guard lock(mutex_);
    open_flags_.push_back(flags);
  }
  if (fails(SysCall::kOpen))
    return -1;
  return next_.open(path, flags, mode);
}

ssize_t FaultySys::read(int fd, void* buf, std::size_t count) {
  if (fails(SysCall::kRead, &count))
    return -1;
  return next_.read(fd, buf, count);
}

ssize_t FaultySys::pread(int fd, void* buf, std::size_t count, off_t offset) {
  if (fails(SysCall::kPread, &count, offset))
    return -1;
  return next_.pread(fd, buf, count, offset);
}

// No offset is passed, so rules made by fail_at do not match plain writes.
ssize_t FaultySys::write(int fd, const void* buf, std::size_t count) {
  if (fails(SysCall::kWrite, &count))
    return -1;
  return next_.write(fd, buf, count);
}

ssize_t FaultySys::pwrite(int fd, const void* buf, std::size_t count, off_t offset) {
  if (fails(SysCall::kPwrite, &count, offset))
    return -1;
  return next_.pwrite(fd, buf, count, offset);
}

// From here on no count is passed, so a limit rule has no effect on these calls.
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

int FaultySys::fallocate(int fd, int mode, off_t offset, off_t length) {
  if (fails(SysCall::kFallocate))
    return -1;
  return next_.fallocate(fd, mode, offset, length);
}

int FaultySys::fcntl_lock(int fd, int cmd, struct flock* lock) {
  if (fails(SysCall::kFcntlLock))
    return -1;
  return next_.fcntl_lock(fd, cmd, lock);
}

int FaultySys::close(int fd) {
  if (fails(SysCall::kClose)) {
    // The inner close may change errno, so the chosen error is kept and put back.
    const int err = errno;
    next_.close(fd);  // Linux releases the descriptor even when close reports a failure
    errno = err;
    return -1;
  }
  return next_.close(fd);
}

int FaultySys::fsync(int fd) {
  if (fails(SysCall::kFsync))
    return -1;
  return next_.fsync(fd);
}

int FaultySys::fchmod(int fd, mode_t mode) {
  if (fails(SysCall::kFchmod))
    return -1;
  return next_.fchmod(fd, mode);
}

int FaultySys::fchown(int fd, uid_t owner, gid_t group) {
  if (fails(SysCall::kFchown))
    return -1;
  return next_.fchown(fd, owner, group);
}

int FaultySys::futimens(int fd, const struct timespec times[2]) {
  if (fails(SysCall::kFutimens))
    return -1;
  return next_.futimens(fd, times);
}

int FaultySys::mkostemp(char* pattern, int flags) {
  if (fails(SysCall::kMkostemp))
    return -1;
  return next_.mkostemp(pattern, flags);
}

int FaultySys::rename(const char* from, const char* to, unsigned flags) {
  if (fails(SysCall::kRename))
    return -1;
  return next_.rename(from, to, flags);
}

int FaultySys::link(const char* existing, const char* name) {
  if (fails(SysCall::kLink))
    return -1;
  return next_.link(existing, name);
}

int FaultySys::unlink(const char* path) {
  if (fails(SysCall::kUnlink))
    return -1;
  return next_.unlink(path);
}

ssize_t FaultySys::flistxattr(int fd, char* list, std::size_t size) {
  if (fails(SysCall::kFlistxattr))
    return -1;
  return next_.flistxattr(fd, list, size);
}

ssize_t FaultySys::fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  if (fails(SysCall::kFgetxattr))
    return -1;
  return next_.fgetxattr(fd, name, value, size);
}

int FaultySys::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  if (fails(SysCall::kFsetxattr))
    return -1;
  return next_.fsetxattr(fd, name, value, size, flags);
}

int FaultySys::list_directory(const char* path, std::vector<std::string>& names) {
  if (fails(SysCall::kListDirectory))
    return -1;
  return next_.list_directory(path, names);
}

}  // namespace tarnwell::testing
