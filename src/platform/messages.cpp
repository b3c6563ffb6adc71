#include "platform/messages.h"

#include <unistd.h>

#include <mutex>

#include "platform/retry.h"

namespace tarnwell::platform {
namespace {

// One writer at a time: a write that the system takes only in part must not let another
// thread's line into the gap.
std::mutex& stderr_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string message(std::string_view text) {
  std::string line(kMessagePrefix);
  line += text;
  return line;
}

std::string message(std::string_view name, std::string_view reason) {
  std::string line = message(name);
  line.append(": ").append(reason);
  return line;
}

void write_whole(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = retry_on_eintr([&] { return ::write(fd, data, left); });
    if (n <= 0)
      return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void write_stderr(std::string_view text) {
  const std::lock_guard lock(stderr_mutex());
  write_whole(STDERR_FILENO, text);
}

void write_stderr_line(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  write_stderr(whole);
}

}  // namespace tarnwell::platform
