// The one loop around a read or write: what interrupted calls, short transfers, a full disk
// and an output that takes nothing give, with and without a stop asked for.
#include "platform/transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/faulty_sys.h"
#include "support/temp_dir.h"

namespace tarnwell::platform {
namespace {

using testing::FaultySys;
using testing::SysCall;

// Writes that move `first` bytes, then fail with EINTR `interruptions` times, then go on.
class StallingSys : public FaultySys {
 public:
  StallingSys(std::size_t first, int interruptions)
      : first_(first), interruptions_(interruptions) {}
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    ++calls;
    if (calls == 1)
      return FaultySys::write(fd, buf, std::min(count, first_));
    if (interruptions_-- > 0) {
      errno = EINTR;
      return -1;
    }
    return FaultySys::write(fd, buf, count);
  }
  int calls = 0;

 private:
  std::size_t first_;
  int interruptions_;
};

TEST(Transfer, InterruptionsAndStops) {
  const struct {
    const char* what;
    std::size_t first;  // bytes the first write moves
    int interruptions;  // EINTR after it
    bool stop;          // a stop is asked for
    std::size_t bytes;
    bool stopped;
  } cases[] = {
      {"interrupted, no stop: tried again", 4096, 2, false, 10000, false},
      {"interrupted with a stop: ends there", 4096, 2, true, 4096, true},
      {"cut short with a stop: ends there, not waiting again", 4096, 0, true, 4096, true},
      {"whole at once: a stop changes nothing", 10000, 0, true, 10000, false},
  };
  const testing::TempDir dir;
  const std::vector<std::uint8_t> data(10000, 7);
  for (const auto& c : cases) {
    const int fd = ::open("OUT", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    StallingSys sys(c.first, c.interruptions);
    const IoResult r = write_from(sys, fd, data, std::nullopt, {[&] { return c.stop; }, {}});
    EXPECT_EQ(r.bytes, c.bytes) << c.what;
    EXPECT_EQ(r.stopped, c.stopped) << c.what;
    EXPECT_EQ(r.err, 0) << c.what;
    ::close(fd);
  }
}

TEST(Transfer, AFullDiskAndAnOutputThatTakesNothing) {
  const testing::TempDir dir;
  const std::vector<std::uint8_t> data(1000, 1);
  const int fd = ::open("OUT", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FaultySys nothing_stored;
  nothing_stored.limit(SysCall::kWrite, 1, 0);
  EXPECT_EQ(write_from(nothing_stored, fd, data, std::nullopt).err, ENOSPC);

  FaultySys full_pipe;
  full_pipe.fail(SysCall::kWrite, 1, EAGAIN, 2);
  int waits = 0;
  const IoResult waited = write_from(full_pipe, fd, data, off_t{0}, {{}, [&] { ++waits; }});
  EXPECT_EQ(waited.bytes, 1000u);
  EXPECT_EQ(waits, 0) << "pwrite is another call: only its own EAGAIN waits";
  const IoResult in_sequence =
      write_from(full_pipe, fd, data, std::nullopt, {{}, [&] { ++waits; }});
  EXPECT_EQ(in_sequence.bytes, 1000u);
  EXPECT_EQ(waits, 2);

  FaultySys no_wait;
  no_wait.fail(SysCall::kWrite, 1, EAGAIN);
  EXPECT_EQ(write_from(no_wait, fd, data, std::nullopt).err, EAGAIN);
  ::close(fd);
}

TEST(Transfer, AReadFillsOrTakesOneCallsWorth) {
  const testing::TempDir dir;
  const int fd = ::open("IN", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::vector<std::uint8_t> data(5000, 3);
  ASSERT_EQ(::write(fd, data.data(), data.size()), 5000);
  std::vector<std::uint8_t> buf(8000);
  FaultySys short_reads;
  short_reads.limit(SysCall::kPread, 1, 100, FaultySys::kForever);
  const IoResult filled = read_into(short_reads, fd, buf, off_t{0}, /*fill=*/true);
  EXPECT_EQ(filled.bytes, 5000u) << "to the end of the file";
  const IoResult once = read_into(short_reads, fd, buf, off_t{0}, /*fill=*/false);
  EXPECT_EQ(once.bytes, 100u);
  ::close(fd);
}

}  // namespace
}  // namespace tarnwell::platform
