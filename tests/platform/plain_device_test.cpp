// The batch road's plain text: what the screen shows, row by row, without control characters.
#include "platform/plain_device.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tarnwell::platform {
namespace {

// Runs `write` against a device printing into a memory stream and returns what came out.
template <typename Write>
std::string output_of(Write write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    PlainDevice device(-1, out);
    write(device);
    device.finish();
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(PlainDevice, RowsEndWithLineBreaksAndTheLastRowIsEnded) {
  EXPECT_EQ(output_of([](PlainDevice& d) {
              d.put('a', 1);
              d.put('b', 2);
              d.new_row();
              d.new_row();
              d.put('c', 1);
            }),
            "ab\n\nc\n");
  EXPECT_EQ(output_of([](PlainDevice&) {}), "") << "nothing written: no line";
}

TEST(PlainDevice, AKeyEchoedOverItsUnderscoreShowsAlone) {
  EXPECT_EQ(output_of([](PlainDevice& d) {
              d.put('?', 1);
              d.put('_', 2);
              CellGrid grid;
              grid.cursor_col = 2;  // the program waits with the cursor on the underscore
              d.show(grid, true);
              d.put('C', 2);
              d.new_row();
            }),
            "?C\n");
}

TEST(PlainDevice, ControlCodesGoOutAsTheirSymbols) {
  EXPECT_EQ(output_of([](PlainDevice& d) {
              d.put(27, 1);
              d.put(7, 2);
              d.put(0, 3);
              d.put(0x84, 4);
            }),
            "\u2190\u2022 \u00E4\n");
}

// The parameter error report's key, read from a pseudo-terminal: raw for the read, the
// modes back afterwards, and nothing of the key left behind for the shell.
class KeyFromTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
    out_ = std::fopen("/dev/null", "w");
  }
  void TearDown() override {
    std::fclose(out_);
    ::close(master_);
    ::close(slave_);
  }
  bool modes_as_before() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag;
  }
  bool input_left() const {
    pollfd in{slave_, POLLIN, 0};
    return ::poll(&in, 1, 100) > 0;
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
  std::FILE* out_ = nullptr;
};

TEST_F(KeyFromTerminal, TheWholeKeyIsTakenAndTheModesComeBack) {
  struct Case {
    const char* sent;
    Key key;
  };
  const Case cases[] = {
      {"c", Key{'c', 46}},       {"\x1bOP", Key{0, scan::kF1}},  // an F-key: three bytes
      {"\x1b[15~", Key{0, 63}},                                  // F5: five
      {"\xc3\xa9", Key{130, 0}},                                 // a UTF-8 letter: two
      {"\x1b", Key{27, 1}},  // the Esc key alone, after its wait
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    const std::string bytes = c.sent;
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    PlainDevice device(slave_, out_);
    const Key key = device.wait_key(CellGrid{});
    EXPECT_EQ(key.ch, c.key.ch);
    if (c.key.ch == 0) {
      EXPECT_EQ(key.scan, c.key.scan);
    }
    EXPECT_FALSE(input_left());
    EXPECT_TRUE(modes_as_before());
  }
}

TEST_F(KeyFromTerminal, ASignalWhileWaitingPutsTheModesBackFirst) {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = fork();
    if (child == 0) {
      PlainDevice device(slave_, out_);
      device.wait_key(CellGrid{});
      _exit(0);
    }
    // Raw once the child waits for its key.
    for (int i = 0; i < 500 && modes_as_before(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(modes_as_before()) << "the child never switched the terminal to raw";
    kill(child, signo);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << signo;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_TRUE(modes_as_before()) << signo;
  }
}

}  // namespace
}  // namespace tarnwell::platform
