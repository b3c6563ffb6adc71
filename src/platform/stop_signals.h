// The signals that ask a running file job to stop: SIGINT, SIGTERM and SIGHUP.
//
// While a StopOnSignals lives, these signals do not end the process: the handler only notes the
// first one that arrived. SIGINT and SIGHUP when they were ignored at start stay ignored. A job
// looks at pending_stop() between chunks, finishes the chunk it is writing, cleans up and reports,
// and then ends with 128 + n. A second signal of the same kind while one is pending ends the
// process at once through the handling that was there before (the default, or the full-screen
// terminal's restore), so a user who presses Ctrl+C twice is never stuck behind a slow write.
//
// The handler reaches static storage only (one sig_atomic_t), so at most one StopOnSignals is
// alive at a time; a nested one is refused with std::logic_error.
#pragma once

#include <signal.h>

namespace tarnwell::platform {

class StopOnSignals {
 public:
  StopOnSignals();
  // Puts the previous handlers back; a signal still pending is forgotten.
  ~StopOnSignals();

  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
};

// The stop signals blocked, or let through, on the calling thread while it lives; a thread it
// starts meanwhile inherits the mask. A signal sent to the process goes to a thread that lets
// it through, and interrupts the call that thread waits in (a read of a pipe, a write to one):
// a thread that only watches can block them, so that the one doing the work gets them.
class StopSignalsMasked {
 public:
  explicit StopSignalsMasked(bool blocked);
  ~StopSignalsMasked();  // the thread's mask as it was

  StopSignalsMasked(const StopSignalsMasked&) = delete;
  StopSignalsMasked& operator=(const StopSignalsMasked&) = delete;

 private:
  sigset_t previous_;
};

// The signals that were ignored when the program started (nohup's SIGHUP, the SIGINT of a
// script's background job) stay ignored: as the shell's contract with nohup and & says, every
// handler the program installs leaves them alone. SIGTERM is always a stop signal.
// Noted once, first thing in main, before any handler is installed.
void note_signals_ignored_at_start();
bool ignored_at_start(int signo);

// The first stop signal that arrived while a StopOnSignals lives, or 0. Safe from any thread.
int pending_stop();

// Ends the process as `signo` would have without a handler (default action, re-raised), so a
// shell sees 128 + signo. For the end of a job that stopped on a signal.
[[noreturn]] void end_by_signal(int signo);

}  // namespace tarnwell::platform
