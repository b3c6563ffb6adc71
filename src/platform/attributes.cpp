#include "platform/attributes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::platform {
namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The stored form of a POSIX ACL: a 4-byte version (2), then 8-byte entries of a 16-bit tag,
// 16-bit permissions and a 32-bit id, little-endian.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint16_t kAclGroupObj = 0x04;
constexpr std::uint16_t kAclMask = 0x10;

std::uint32_t little_endian(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = v << 8 | p[i];
  return v;
}

// The value of attribute `name`, or nothing when the file has none (or it cannot be read).
bool read_attribute(Sys& sys, int fd, const char* name, std::vector<std::uint8_t>& value) {
  for (;;) {
    const ssize_t size = sys.fgetxattr(fd, name, nullptr, 0);
    if (size < 0)
      return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = sys.fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE)
      return false;  // it grew between the two calls: ask again
  }
}

// The names of the file's attributes.
std::vector<std::string> attribute_names(Sys& sys, int fd) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = sys.flistxattr(fd, nullptr, 0);
    if (size <= 0)
      return {};
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = sys.flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE)
      return {};
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::string_view name(list.data() + at);
    if (!name.empty())
      names.emplace_back(name);
    at += name.size() + 1;
  }
  return names;
}

}  // namespace

mode_t own_permission_bits(Sys& sys, int fd, const struct stat& st) {
  const mode_t mode = st.st_mode & 07777;
  std::vector<std::uint8_t> acl;
  if (!read_attribute(sys, fd, kAccessAcl, acl) || acl.size() < 4 ||
      little_endian(acl.data(), 4) != kAclVersion)
    return mode;
  int group_obj = -1;
  int mask = -1;
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
    const auto tag = static_cast<std::uint16_t>(little_endian(acl.data() + at, 2));
    const auto perm = static_cast<int>(little_endian(acl.data() + at + 2, 2) & 07);
    if (tag == kAclGroupObj)
      group_obj = perm;
    else if (tag == kAclMask)
      mask = perm;
  }
  if (group_obj < 0)
    return mode;
  const int group = mask < 0 ? group_obj : group_obj & mask;
  return (mode & ~static_cast<mode_t>(S_IRWXG)) | static_cast<mode_t>(group << 3);
}

Carried copy_extended_attributes(Sys& sys, int from, int to) {
  Carried carried;
  std::vector<std::uint8_t> value;
  for (const std::string& name : attribute_names(sys, from)) {
    const bool copied = read_attribute(sys, from, name.c_str(), value) &&
                        sys.fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
    if (!copied) {
      carried.all = false;
      if (name == kAccessAcl)
        carried.access_acl = false;
    }
  }
  return carried;
}

}  // namespace tarnwell::platform
