// The signal path: on a pseudo-terminal, a signal that ends the process first writes the reset
// bytes and puts the saved modes back, then ends it by that same signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/term_guard.h"

namespace tarnwell::platform {
namespace {

// Gives each test a fresh pseudo-terminal pair: the guard works on the slave side, and the test
// reads from the master side what was written there. cooked_ keeps the modes from before any
// change, the yardstick for modes_restored().
class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    ASSERT_NE(cooked_.c_lflag & ICANON, 0u);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }

  // What the terminal received: `expected` bytes, or what came before it went quiet.
  std::string received(std::size_t expected) {
    std::string out;
    char buffer[256];
    pollfd fd{master_, POLLIN, 0};
    // One read may deliver only part of the bytes, hence the loop. The two seconds apply to each
    // wait, so missing output ends in a short string and a failed comparison, not a hang. Surplus
    // bytes from the same read are kept and fail the comparison too.
    while (out.size() < expected && ::poll(&fd, 1, 2000) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0)
        break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  void make_raw() {
    termios raw = cooked_;
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
  }

  bool modes_restored() {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag &&
           now.c_oflag == cooked_.c_oflag;
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

TEST_F(PseudoTerminal, RestoreWritesTheResetBytesAndTheSavedModes) {
  SignalGuard guard(slave_);
  guard.set_reset_sequence("\x1b[?25h\x1b[?1049l");
  make_raw();
  // Called as a plain function here, so the restoring can be checked without ending the test
  // process.
  SignalGuard::restore_from_signal();
  EXPECT_TRUE(modes_restored());
  EXPECT_EQ(received(14), "\x1b[?25h\x1b[?1049l");
}

TEST_F(PseudoTerminal, OneGuardAtATime) {
  SignalGuard guard(slave_);
  EXPECT_THROW(SignalGuard second(slave_), std::runtime_error);
}

TEST_F(PseudoTerminal, ModesOfSomethingElseCannotBeSaved) {
  const int fd = ::open("/dev/null", O_RDONLY);
  EXPECT_THROW(SignalGuard guard(fd), std::runtime_error);
  ::close(fd);
  // This constructor would throw if the refused guard still counted as the one that lives.
  SignalGuard after(slave_);  // a refused guard leaves nothing behind
}

// Only its address matters, as a value that is neither the default nor the ignore action.
void marker_handler(int) {}

TEST_F(PseudoTerminal, PreviousHandlersComeBack) {
  struct sigaction marker {};
  marker.sa_handler = marker_handler;
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGTERM, &marker, &saved), 0);
  { SignalGuard guard(slave_); }
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &marker_handler);
  // Signal actions belong to the whole process, so the earlier one is put back for the tests that
  // follow.
  sigaction(SIGTERM, &saved, nullptr);
}

TEST_F(PseudoTerminal, WindowChangeIsNotedOnce) {
  SignalGuard guard(slave_);
  EXPECT_FALSE(guard.take_resize());
  ::raise(SIGWINCH);
  ::raise(SIGWINCH);
  pollfd fd{guard.resize_fd(), POLLIN, 0};
  // raise() returns after the handler has run, so the descriptor must be readable already and a
  // zero timeout is enough. The two signals leave one note: the first take_resize() clears it and
  // the second finds nothing.
  EXPECT_EQ(::poll(&fd, 1, 0), 1);
  EXPECT_TRUE(guard.take_resize());
  EXPECT_FALSE(guard.take_resize());
}

// One way for a process to die: the function that brings it about and the signal its wait status
// must then show.
struct SignalCase {
  const char* name;
  int sig;
  void (*end)(int sig);
};

void raise_it(int sig) {
  ::raise(sig);
}
void abort_it(int) {
  std::abort();
}
void crash_it(int) {
  // A real fault, not a raised signal: the handler returns into the faulting instruction.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

// Keeps the test names that ctest lists short.
void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class EndingSignals : public PseudoTerminal, public testing::WithParamInterface<SignalCase> {};

TEST_P(EndingSignals, RestoreTheTerminalThenEndByTheSignal) {
  const SignalCase& c = GetParam();
  // The signal has to kill a process, so the guard lives in a child. Both processes hold the same
  // terminal, which lets the parent see the bytes and modes the child left behind.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Several of these signals dump core by default; a limit of zero keeps core files from being
    // written.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    SignalGuard guard(slave_);
    guard.set_reset_sequence("RESET");
    termios raw = cooked_;
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    c.end(c.sig);
    ::_exit(99);  // the signal did not end the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), c.sig);
  EXPECT_EQ(received(5), "RESET");
  EXPECT_TRUE(modes_restored());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignals,
    ::testing::Values(SignalCase{"Int", SIGINT, raise_it}, SignalCase{"Term", SIGTERM, raise_it},
                      SignalCase{"Hup", SIGHUP, raise_it}, SignalCase{"Quit", SIGQUIT, raise_it},
                      SignalCase{"Bus", SIGBUS, raise_it}, SignalCase{"Fpe", SIGFPE, raise_it},
                      SignalCase{"Abort", SIGABRT, abort_it},
                      SignalCase{"Segv", SIGSEGV, crash_it}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarnwell::platform
