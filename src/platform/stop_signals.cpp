#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwell::platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_pending = 0;
bool g_alive = false;
struct sigaction g_previous[3];
bool g_installed[3] = {};
bool g_ignored_at_start[NSIG] = {};

void note_stop(int signo) {
  if (g_pending == signo) {
    // Asked twice: the user wants out now, as the signal would have ended the program without
    // this handler (a full-screen terminal's own handler puts the terminal back first). The
    // signal is blocked in here and arrives there when this returns.
    for (int i = 0; i < 3; ++i) {
      if (kStopSignals[i] == signo)
        sigaction(signo, &g_previous[i], nullptr);
    }
    raise(signo);
    return;
  }
  if (g_pending == 0)
    g_pending = signo;
}

}  // namespace

StopOnSignals::StopOnSignals() {
  if (g_alive)
    throw std::logic_error("StopOnSignals: one is alive already");
  g_alive = true;
  g_pending = 0;
  struct sigaction act {};
  act.sa_handler = note_stop;
  sigemptyset(&act.sa_mask);
  // No SA_RESTART: a read or write waiting on a pipe or terminal returns with EINTR, so the job
  // sees the signal at once instead of after the peer moves.
  act.sa_flags = 0;
  for (int i = 0; i < 3; ++i) {
    g_installed[i] = kStopSignals[i] == SIGTERM || !ignored_at_start(kStopSignals[i]);
    if (g_installed[i])
      sigaction(kStopSignals[i], &act, &g_previous[i]);
  }
}

StopOnSignals::~StopOnSignals() {
  for (int i = 0; i < 3; ++i) {
    if (g_installed[i])
      sigaction(kStopSignals[i], &g_previous[i], nullptr);
  }
  g_pending = 0;
  g_alive = false;
}

StopSignalsMasked::StopSignalsMasked(bool blocked) {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signo : kStopSignals)
    sigaddset(&stops, signo);
  pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &stops, &previous_);
}

StopSignalsMasked::~StopSignalsMasked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void note_signals_ignored_at_start() {
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction now {};
    g_ignored_at_start[signo] = sigaction(signo, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
  }
}

bool ignored_at_start(int signo) {
  return signo > 0 && signo < NSIG && g_ignored_at_start[signo];
}

int pending_stop() {
  return g_pending;
}

void end_by_signal(int signo) {
  signal(signo, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signo);
  _exit(128 + signo);  // a signal whose default is to be ignored cannot end us: say it anyway
}

}  // namespace tarnwell::platform
