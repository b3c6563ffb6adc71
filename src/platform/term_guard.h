// The terminal's safety net for the ways out that skip destructors: signals.
//
// While a SignalGuard lives, these signals first put the terminal back the way the program
// found it and then end the process as they would have without the program's handler (default
// action re-raised, so a shell sees status 128 + n and a core dump is still written):
//
//   SIGINT, SIGTERM, SIGHUP, SIGQUIT       - asked to stop (the keyboard sends none of them: it
//                                            is in raw mode and Ctrl+C arrives as a key)
//   SIGSEGV, SIGABRT, SIGBUS, SIGFPE       - crashes, std::terminate and failed assertions
//
// "Back the way it was" is done with async-signal-safe calls only: write(2) of a reset
// sequence prepared in advance (cancel a half-sent escape sequence, attributes off, whole-screen
// scroll region, cursor visible, leave the alternate screen) and tcsetattr(3) with the modes
// saved at start. Nothing else runs on that path: no curses, no allocation, no stdio, and the
// last screen is not printed.
//
// Open files need no hook of their own: the process ends right after the restore and the
// kernel closes every descriptor; whatever was written reached the file with write(2), and an
// interrupted file job leaves a partial output either way.
//
// SIGWINCH is caught too: it marks that the window changed size and wakes a waiting read
// through a pipe (resize_fd()).
//
// The handlers can only reach static storage, so the state they use (descriptor, saved modes,
// reset bytes, resize pipe) is one static object in term_guard.cpp; at most one guard exists.
#pragma once

#include <string_view>

namespace tarnwell::platform {

class SignalGuard {
 public:
  // Saves the modes of the terminal at `tty_fd` and installs the handlers. Throws
  // std::runtime_error when the modes cannot be read or another guard is alive.
  explicit SignalGuard(int tty_fd);
  // Puts the previous handlers back. The terminal itself is restored by its owner (endwin)
  // before this runs.
  ~SignalGuard();

  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // The bytes the signal path writes to undo the full-screen modes; set once curses has
  // started and the terminal's own sequences are known. At most kMaxReset bytes are kept.
  static constexpr std::size_t kMaxReset = 256;
  void set_reset_sequence(std::string_view bytes);

  // Readable when the window changed size since the last take_resize().
  int resize_fd() const;
  // True (once) when the window changed size; empties the pipe.
  bool take_resize();

  // The signal path's restore, callable from ordinary code (the tests use it).
  static void restore_from_signal();
};

}  // namespace tarnwell::platform
