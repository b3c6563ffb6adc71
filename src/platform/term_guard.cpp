#include "platform/term_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/stop_signals.h"

namespace tarnwell::platform {
namespace {

constexpr std::array<int, 8> kEndingSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                               SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// Everything the handlers touch. Written only while the handlers are not installed, or (the
// reset bytes) before their length is published.
struct SignalState {
  bool active = false;
  int tty_fd = -1;
  termios saved{};
  std::array<char, SignalGuard::kMaxReset> reset{};
  volatile sig_atomic_t reset_length = 0;
  int resize_pipe[2] = {-1, -1};
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  struct sigaction previous_winch {};
};

SignalState g_state;  // the one static: signal handlers can reach nothing else

void on_ending_signal(int sig) {
  SignalGuard::restore_from_signal();
  // SA_RESETHAND has put the default action back; the signal stays blocked until this handler
  // returns and then ends the process the way it would have without us.
  ::raise(sig);
}

void on_window_change(int) {
  const int saved_errno = errno;
  const char byte = 'w';
  // A full pipe already says that the size changed.
  [[maybe_unused]] const ssize_t n = ::write(g_state.resize_pipe[1], &byte, 1);
  errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  // One restore at a time: a second ending signal waits until the first one's handler is done.
  for (const int s : kEndingSignals)
    sigaddset(&action.sa_mask, s);
  sigaction(sig, &action, previous);
}

}  // namespace

SignalGuard::SignalGuard(int tty_fd) {
  if (g_state.active)
    throw std::runtime_error("the terminal is already in use");
  termios saved{};
  if (tcgetattr(tty_fd, &saved) != 0) {
    throw std::runtime_error("cannot read the terminal's modes: " + system_reason(errno));
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot create a pipe: " + system_reason(errno));
  }
  g_state.tty_fd = tty_fd;
  g_state.saved = saved;
  g_state.reset_length = 0;
  g_state.resize_pipe[0] = pipe_fds[0];
  g_state.resize_pipe[1] = pipe_fds[1];
  g_state.active = true;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    // One ignored at start ends nothing, so there is nothing to restore on it.
    if (!ignored_at_start(kEndingSignals[i]))
      install(kEndingSignals[i], on_ending_signal, SA_RESETHAND, &g_state.previous[i]);
  }
  // SA_RESTART: a window change must not make the program's other system calls fail.
  install(SIGWINCH, on_window_change, SA_RESTART, &g_state.previous_winch);
}

SignalGuard::~SignalGuard() {
  sigaction(SIGWINCH, &g_state.previous_winch, nullptr);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (!ignored_at_start(kEndingSignals[i]))
      sigaction(kEndingSignals[i], &g_state.previous[i], nullptr);
  }
  ::close(g_state.resize_pipe[0]);
  ::close(g_state.resize_pipe[1]);
  g_state.resize_pipe[0] = g_state.resize_pipe[1] = -1;
  g_state.reset_length = 0;
  g_state.tty_fd = -1;
  g_state.active = false;
}

void SignalGuard::set_reset_sequence(std::string_view bytes) {
  g_state.reset_length = 0;
  const std::size_t n = bytes.size() < kMaxReset ? bytes.size() : kMaxReset;
  std::memcpy(g_state.reset.data(), bytes.data(), n);
  g_state.reset_length = static_cast<sig_atomic_t>(n);
}

int SignalGuard::resize_fd() const {
  return g_state.resize_pipe[0];
}

bool SignalGuard::take_resize() {
  char buffer[64];
  bool resized = false;
  while (::read(g_state.resize_pipe[0], buffer, sizeof buffer) > 0)
    resized = true;
  return resized;
}

void SignalGuard::restore_from_signal() {
  if (!g_state.active)
    return;
  const int saved_errno = errno;
  write_whole(g_state.tty_fd, std::string_view(g_state.reset.data(),
                                               static_cast<std::size_t>(g_state.reset_length)));
  tcsetattr(g_state.tty_fd, TCSANOW, &g_state.saved);
  errno = saved_errno;
}

}  // namespace tarnwell::platform
