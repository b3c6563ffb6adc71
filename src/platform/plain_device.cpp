#include "platform/plain_device.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/retry.h"
#include "platform/term_guard.h"

namespace tarnwell::platform {
namespace {

// One byte from `fd`; -1 at end of input.
int read_byte(int fd) {
  unsigned char byte = 0;
  const ssize_t n = retry_on_eintr([&] { return ::read(fd, &byte, 1); });
  return n == 1 ? byte : -1;
}

// The terminal's modes put back when the read is over, whatever way it ends.
struct ModesBack {
  int fd;
  termios saved;
  ~ModesBack() { tcsetattr(fd, TCSANOW, &saved); }
};

// One key from the terminal at `fd`, read raw (no line editing, no echo). The read is guarded
// as the full-screen terminal is: a signal that ends the program (Ctrl+C, a hang-up, a crash)
// puts the modes back first. And the whole of what the key sent is taken, so that no rest of
// an escape sequence (an F-key's "OP") is left for the shell to read.
std::optional<Key> read_terminal_key(int fd, const termios& saved) {
  const SignalGuard guard(fd);
  const ModesBack back{fd, saved};
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  KeyDecoder decoder;
  for (;;) {
    if (const auto key = decoder.next())
      return key;
    const auto deadline = decoder.deadline();
    int timeout_ms = -1;
    if (deadline) {
      timeout_ms = static_cast<int>(std::max<std::int64_t>(
          0,
          std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now())
              .count()));
    }
    pollfd in{fd, POLLIN, 0};
    if (::poll(&in, 1, timeout_ms) <= 0) {
      decoder.tick(std::chrono::steady_clock::now());
      continue;
    }
    const int byte = read_byte(fd);
    if (byte < 0) {
      decoder.flush();
      if (const auto key = decoder.next())
        return key;
      return std::nullopt;
    }
    const char c = static_cast<char>(byte);
    decoder.feed(std::string_view(&c, 1), std::chrono::steady_clock::now());
  }
}

// One key from `fd`: from a terminal as above, from anything else one byte. nullopt at the end
// of input.
std::optional<Key> read_key(int fd) {
  termios saved{};
  if (isatty(fd) && tcgetattr(fd, &saved) == 0)
    return read_terminal_key(fd, saved);
  const int byte = read_byte(fd);
  if (byte < 0)
    return std::nullopt;
  return Key{static_cast<std::uint8_t>(byte), 0};
}

}  // namespace

PlainDevice::PlainDevice(int in_fd, std::FILE* out)
    : in_fd_(in_fd), out_(out), out_is_terminal_(::isatty(::fileno(out)) == 1) {}

void PlainDevice::show(const CellGrid& grid, bool now) {
  if (!now)
    return;
  emit_up_to(static_cast<std::size_t>(grid.cursor_col - 1));
  std::fflush(out_);
}

Key PlainDevice::wait_key(const CellGrid& grid) {
  show(grid, true);
  if (out_is_terminal_)
    show_cursor_cell(grid);
  const std::optional<Key> key = read_key(in_fd_);
  if (!key)
    throw InputClosed{};
  return *key;
}

std::optional<Key> PlainDevice::poll_key(const CellGrid& grid) {
  return wait_key(grid);
}

void PlainDevice::put(std::uint8_t code, int col) {
  const auto at = static_cast<std::size_t>(col - 1);
  if (row_.size() <= at)
    row_.resize(at + 1, ' ');
  row_[at] = static_cast<char>(code);
}

void PlainDevice::emit_up_to(std::size_t end) {
  end = std::min(end, row_.size());
  std::string utf8;
  for (; emitted_ < end; ++emitted_) {
    // Control codes go out as their screen symbols: never a control character or escape.
    append_utf8(utf8, cp437_screen_symbol(static_cast<std::uint8_t>(row_[emitted_])));
  }
  std::fputs(utf8.c_str(), out_);
}

void PlainDevice::show_cursor_cell(const CellGrid& grid) {
  const auto at = static_cast<std::size_t>(grid.cursor_col - 1);
  if (at != emitted_ || at >= row_.size())
    return;
  std::string utf8;
  append_utf8(utf8, cp437_screen_symbol(static_cast<std::uint8_t>(row_[at])));
  utf8 += '\b';
  // The cell counts as not yet written: the echoed key goes out over it.
  std::fputs(utf8.c_str(), out_);
  std::fflush(out_);
}

void PlainDevice::new_row() {
  emit_up_to(row_.size());
  std::fputc('\n', out_);
  row_.clear();
  emitted_ = 0;
}

void PlainDevice::finish() {
  if (!row_.empty())
    new_row();
  std::fflush(out_);
}

}  // namespace tarnwell::platform
