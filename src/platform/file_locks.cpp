#include "platform/file_locks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/retry.h"

namespace tarnwell::platform {
namespace {

struct flock whole_file(short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return whole;
}

}  // namespace

Holder lock_for_job(Sys& sys, int fd, const struct stat& st, LockFor what) {
  if (!S_ISREG(st.st_mode))
    return Holder::kNone;
  const short type = what == LockFor::kWriting ? F_WRLCK : F_RDLCK;
  struct flock lock = whole_file(type);
  if (retry_on_eintr([&] { return sys.fcntl_lock(fd, F_OFD_SETLK, &lock); }) == 0)
    return Holder::kNone;
  if (errno != EAGAIN && errno != EACCES)
    return Holder::kNone;  // a file system without record locks (ENOLCK, EINVAL)
  // Which kind of lock stands in the way; it may have gone meanwhile, then say the likelier.
  struct flock probe = whole_file(type);
  if (sys.fcntl_lock(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_RDLCK)
    return Holder::kReader;
  return Holder::kWriter;
}

void unlock_for_job(Sys& sys, int fd) {
  struct flock unlock = whole_file(F_UNLCK);
  sys.fcntl_lock(fd, F_OFD_SETLK, &unlock);
}

}  // namespace tarnwell::platform
