// Names of files as the system takes them apart, and a descriptor that closes itself.
#pragma once

#include <string>
#include <utility>

#include "platform/sys.h"

namespace tarnwell::platform {

// The folder a system path names its file in: "." for a bare name, "/" for a file in the root.
std::string folder_of(const std::string& path);

// The name a symbolic link leads to; the name itself when it is none, or leads nowhere yet.
std::string through_links(const std::string& path);

// A descriptor this program opened, closed through `sys` when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(Sys& sys, int fd) : sys_(&sys), fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(Descriptor&& other) noexcept : sys_(other.sys_), fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      sys_ = other.sys_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Closes now, so that a failing close is seen as the failure it is: 0, or the errno. An
  // interrupted close has still released the descriptor on Linux: no failure.
  int close() noexcept;

 private:
  Sys* sys_ = nullptr;
  int fd_ = -1;
};

}  // namespace tarnwell::platform
