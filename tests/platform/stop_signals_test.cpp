// The stop signals: noted, not fatal, while a guard lives; fatal again once it is gone; a second
// signal of the same kind ends the process at once.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwell::platform {
namespace {

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(StopOnSignals, NotesTheFirstSignalAndKeepsRunning) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    const int status = in_child([signo] {
      StopOnSignals stop;
      if (pending_stop() != 0)
        _exit(10);
      raise(signo);
      raise(signo == SIGINT ? SIGTERM : SIGINT);  // a different one does not replace it
      _exit(pending_stop() == signo ? 0 : 11);
    });
    ASSERT_TRUE(WIFEXITED(status)) << signo;
    EXPECT_EQ(WEXITSTATUS(status), 0) << signo;
  }
}

TEST(StopOnSignals, TheSameSignalTwiceEndsTheProcess) {
  const int status = in_child([] {
    StopOnSignals stop;
    raise(SIGTERM);
    raise(SIGTERM);
    _exit(12);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A handler of the program's own, as the terminal's: it ends the process in its own way.
constexpr int kOwnHandlerStatus = 40;
void own_handler(int) {
  _exit(kOwnHandlerStatus);
}

TEST(StopOnSignals, TheSecondSignalGoesToTheHandlerThatWasThereBefore) {
  // A full-screen terminal's handler puts the terminal back before the process ends; asked
  // twice during a job, the program must still pass through it.
  const int status = in_child([] {
    signal(SIGHUP, own_handler);
    StopOnSignals stop;
    raise(SIGHUP);
    raise(SIGHUP);
    _exit(16);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kOwnHandlerStatus);
}

TEST(StopOnSignals, GoneGuardLeavesTheDefaultAndNoPendingStop) {
  const int status = in_child([] {
    { StopOnSignals stop; }
    if (pending_stop() != 0)
      _exit(13);
    raise(SIGHUP);
    _exit(14);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

TEST(StopOnSignals, OnlyOneAtATime) {
  StopOnSignals stop;
  EXPECT_THROW(StopOnSignals second, std::logic_error);
}

TEST(StopOnSignals, EndBySignalGivesTheSignalsStatus) {
  const int status = in_child([] {
    StopOnSignals stop;
    raise(SIGINT);
    end_by_signal(pending_stop());
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace tarnwell::platform
