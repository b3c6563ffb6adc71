// The lines the program writes to standard error: their form, and that each goes out whole.
#include "platform/messages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell::platform {
namespace {

TEST(Message, LeadsWithTheProgramsName) {
  EXPECT_EQ(message("the keyboard input ended"), "tarnwell: the keyboard input ended");
  EXPECT_EQ(message("missing", "no such file or directory"),
            "tarnwell: missing: no such file or directory");
}

// Standard error pointed at `fd` while the object lives.
class StderrTo {
 public:
  explicit StderrTo(int fd) : saved_(::dup(STDERR_FILENO)) { ::dup2(fd, STDERR_FILENO); }
  ~StderrTo() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrTo(const StderrTo&) = delete;
  StderrTo& operator=(const StderrTo&) = delete;

 private:
  int saved_;
};

// A sequenced-packet socket keeps the bounds of each write: one packet received is one write.
TEST(WriteStderrLine, TheLineAndItsEndGoOutInOneWrite) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  const std::string line = message("big.bin", "no space left on device");
  {
    const StderrTo redirect(ends[0]);
    write_stderr_line(line);
  }
  std::string packet(1024, '\0');
  const ssize_t n = ::recv(ends[1], packet.data(), packet.size(), MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  packet.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(packet, line + "\n");
  char more;
  EXPECT_EQ(::recv(ends[1], &more, 1, MSG_DONTWAIT), -1) << "a second write";
  ::close(ends[0]);
  ::close(ends[1]);
}

// Lines far longer than a pipe holds reach it in parts; no other thread's line may come
// between the parts.
TEST(WriteStderrLine, LinesFromSeveralThreadsDoNotMix) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 8;
  constexpr std::size_t kLength = 200'000;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::string received;
  std::thread reader([&] {
    char chunk[65536];
    for (ssize_t n; (n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  {
    const StderrTo redirect(pipe_fds[1]);
    std::vector<std::thread> writers;
    writers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([t] {
        const std::string line(kLength, static_cast<char>('a' + t));
        for (int i = 0; i < kLinesEach; ++i)
          write_stderr_line(line);
      });
    }
    for (std::thread& w : writers)
      w.join();
  }
  ::close(pipe_fds[1]);
  reader.join();
  ::close(pipe_fds[0]);

  std::map<char, int> lines_of;
  std::size_t start = 0;
  for (std::size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = received.substr(start, end - start);
    ASSERT_EQ(line.size(), kLength) << "line at byte " << start;
    ASSERT_EQ(line.find_first_not_of(line.front()), std::string::npos) << "line at byte " << start;
    ++lines_of[line.front()];
  }
  EXPECT_EQ(start, received.size()) << "text after the last line end";
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(lines_of[static_cast<char>('a' + t)], kLinesEach) << t;
}

}  // namespace
}  // namespace tarnwell::platform
