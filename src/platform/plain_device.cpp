#include "platform/plain_device.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/retry.h"

namespace tarnwell::platform {
namespace {

// One byte from `fd`, the terminal switched to raw mode for the read when it is one.
// Returns -1 at end of input.
int read_one_byte(int fd) {
  termios saved{};
  const bool tty = isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  unsigned char byte = 0;
  const ssize_t n = retry_on_eintr([&] { return ::read(fd, &byte, 1); });
  if (tty)
    tcsetattr(fd, TCSANOW, &saved);
  return n == 1 ? byte : -1;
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
  const int byte = read_one_byte(in_fd_);
  if (byte < 0)
    throw InputClosed{};
  return Key{static_cast<std::uint8_t>(byte), 0};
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
