#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>

namespace tarnwell::platform {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string through_links(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr)
    return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

int Descriptor::close() noexcept {
  if (fd_ < 0)
    return 0;
  const int fd = std::exchange(fd_, -1);
  if (sys_->close(fd) != 0 && errno != EINTR)
    return errno;
  return 0;
}

}  // namespace tarnwell::platform
