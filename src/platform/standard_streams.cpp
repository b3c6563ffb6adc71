#include "platform/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwell::platform {
namespace {

bool g_closed_at_start[3] = {};

}  // namespace

bool open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    g_closed_at_start[fd] = true;
    // The lowest free descriptor is `fd` itself: the ones below it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0)
      return false;
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return true;
}

bool closed_at_start(int fd) {
  return fd >= 0 && fd <= 2 && g_closed_at_start[fd];
}

bool same_file(int fd, const std::string& path) {
  struct stat of_fd {};
  struct stat of_path {};
  if (fstat(fd, &of_fd) != 0 || stat(path.c_str(), &of_path) != 0)
    return false;
  return of_fd.st_dev == of_path.st_dev && of_fd.st_ino == of_path.st_ino;
}

}  // namespace tarnwell::platform
