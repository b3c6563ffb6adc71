// The batch job in ranges on several threads: the same bytes as on one thread, which jobs go in
// ranges at all, and what a failure or a stop signal in any range leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>

#include "files/files.h"
#include "job_fixture.h"

namespace tarnwell::files {
namespace {

using tarnwell::testing::FaultySys;
using tarnwell::testing::SysCall;

constexpr std::int64_t kMiB = 1 << 20;
constexpr auto kChunk = static_cast<std::int64_t>(job::kChunkBytes);
constexpr const char* kIncomplete =
    " bytes transformed and written; the output is incomplete and the input untouched: run the "
    "job again)";

// Small files go in ranges here, so that a few MiB show every case.
class RangedJobTest : public JobTest {
 protected:
  RangedJobTest() { job.split = {.min_length = 1, .ranges = 3}; }

  // Writes `size` bytes of input and runs the batch job on it; the error it raised, if any.
  std::optional<platform::RuntimeError> run_on(std::int64_t size) {
    input = pattern_bytes(static_cast<std::size_t>(size));
    write_file("IN", input);
    return run_batch("IN", "OUT");
  }

  // True when the last job wrote in ranges (positioned writes) rather than in order.
  bool went_in_ranges() const {
    return sys.count(SysCall::kPwrite) > 0 && sys.count(SysCall::kWrite) == 0;
  }

  // The output is exactly the first `bytes` bytes of the right output.
  void expect_prefix(std::int64_t bytes) {
    const auto all = testing::transformed(ks, input);
    EXPECT_EQ(read_file("OUT"), std::vector<std::uint8_t>(all.begin(), all.begin() + bytes));
    EXPECT_EQ(read_file("IN"), input) << "the input is only read";
  }

  std::vector<std::uint8_t> input;
};

TEST_F(RangedJobTest, TheSameBytesAsOnOneThread) {
  const struct {
    std::int64_t size;
    int ranges;
  } cases[] = {
      {kMiB, 3},            // one chunk: one range
      {2 * kMiB + 1, 2},    // a last range of one byte past its chunk
      {5 * kMiB, 4},        // ranges of one and two chunks, no remainder
      {6 * kMiB + 700, 3},  // a remainder in the last range
      {7 * kMiB + 511, 4},  // a remainder one byte short of a block
  };
  for (const auto& c : cases) {
    job.split.ranges = c.ranges;
    fs::remove("OUT");
    FaultySys counting;
    OpenFiles own{counting};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout, job.split};
    input = pattern_bytes(static_cast<std::size_t>(c.size), static_cast<std::uint32_t>(c.size));
    write_file("IN", input);
    filein = "IN";
    fileout = "OUT";
    process_files_batch(j);
    expect_prefix(c.size);
    EXPECT_GT(counting.count(SysCall::kPwrite), 0) << c.size;
    EXPECT_EQ(counting.count(SysCall::kWrite), 0) << c.size;
    EXPECT_EQ(con.current_line(), lines::kFileJobClosed);
    EXPECT_FALSE(own.any_open());
    // The stream ends where one thread would have left it.
    const cipher::CipherState end = cipher::state_at(ks, static_cast<std::uint64_t>(c.size));
    EXPECT_EQ(cs.ptr[0], end.ptr[0]);
    EXPECT_EQ(cs.ptr[1], end.ptr[1]);
    EXPECT_EQ(cs.ptr[2], end.ptr[2]);
  }
}

TEST_F(RangedJobTest, AnOlderOutputIsOverwrittenAndCut) {
  for (const std::size_t old_size : {std::size_t{100}, std::size_t{9 * kMiB}}) {
    write_file("OUT", pattern_bytes(old_size, 5));
    const int row = con.row();
    ASSERT_FALSE(run_on(4 * kMiB + 3));
    expect_prefix(4 * kMiB + 3);
    EXPECT_EQ(con.row(), row + 1) << "one new line after the whole blocks, as on one thread";
  }
  EXPECT_TRUE(went_in_ranges());
}

TEST_F(RangedJobTest, WhichJobsStayOnOneThread) {
  const struct {
    const char* what;
    std::int64_t min_length;
    int ranges;
    bool timer_on;
    bool refuse_reservation;
    const char* output;
    bool ranged;
  } cases[] = {
      {"a large file to another", 1, 3, false, false, "OUT", true},
      {"the threshold itself", 3 * kMiB, 3, false, false, "OUT", true},
      {"in place", 1, 3, false, false, "IN", false},
      {"smaller than the threshold", 3 * kMiB + 1, 3, false, false, "OUT", false},
      {"one range on this machine", 1, 1, false, false, "OUT", false},
      {"the timer on", 1, 3, true, false, "OUT", false},
      {"no space reserved", 1, 3, false, true, "OUT", false},
      {"a device", 1, 3, false, false, "/dev/null", false},
  };
  for (const auto& c : cases) {
    FaultySys counting;
    OpenFiles own{counting};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout, {c.min_length, c.ranges}};
    timer.timeron = c.timer_on;
    if (c.refuse_reservation)
      counting.fail(SysCall::kFallocate, 1, EOPNOTSUPP, FaultySys::kForever);
    input = pattern_bytes(3 * kMiB);
    write_file("IN", input);
    fs::remove("OUT");
    filein = "IN";
    fileout = c.output;
    process_files_batch(j);
    EXPECT_EQ(counting.count(SysCall::kPwrite) > 0, c.ranged) << c.what;
    EXPECT_EQ(counting.count(SysCall::kWrite) > 0, !c.ranged) << c.what;
    if (c.output != std::string("/dev/null")) {
      EXPECT_EQ(read_file(c.output), testing::transformed(ks, input)) << c.what;
    }
  }
}

// Ranges of 2, 2 and 3 chunks: [0, 2 MiB), [2 MiB, 4 MiB), [4 MiB, 6 MiB + 700).
TEST_F(RangedJobTest, AFailureInAnyRangeLeavesACorrectPrefixAndSaysSo) {
  constexpr std::int64_t kSize = 6 * kMiB + 700;
  const struct {
    SysCall call;
    std::int64_t at;  // a byte in the call that fails
    int err;          // 0: the input ends at `at`
    int number;
    int line;
    const char* file;
    const char* doing;
    const char* reason;  // how the reason begins
  } cases[] = {
      {SysCall::kPread, 0, EIO, platform::error::kDiskMediaError, lines::kFileJobWholeBlocks, "IN",
       "reading", "input/output error"},
      {SysCall::kPread, kMiB + 7, EIO, platform::error::kDiskMediaError,
       lines::kEnginePointerAdvance, "IN", "reading", "input/output error"},
      {SysCall::kPread, 2 * kMiB, ENXIO, platform::error::kDiskNotReady,
       lines::kEnginePointerAdvance, "IN", "reading", "no such device"},
      {SysCall::kPread, 3 * kMiB, 0, platform::error::kInputPastEnd, lines::kEnginePointerAdvance,
       "IN", "reading", "it ended at byte 3145728,"},
      {SysCall::kPread, 6 * kMiB + 600, 0, platform::error::kInputPastEnd, lines::kFileJobLastBlock,
       "IN", "reading", "it ended at byte 6292056,"},
      {SysCall::kPwrite, 10, ENOSPC, platform::error::kDiskFull, lines::kEnginePointerAdvance,
       "OUT", "writing", "no space left on device"},
      {SysCall::kPwrite, 3 * kMiB + 1, EIO, platform::error::kDiskMediaError,
       lines::kEnginePointerAdvance, "OUT", "writing", "input/output error"},
      {SysCall::kPwrite, 5 * kMiB, EDQUOT, platform::error::kDiskFull, lines::kEnginePointerAdvance,
       "OUT", "writing", "disk quota exceeded"},
      {SysCall::kPwrite, 6 * kMiB + 699, EFBIG, platform::error::kDiskFull,
       lines::kEnginePointerAdvance, "OUT", "writing", "file too large"},
  };
  for (const auto& c : cases) {
    FaultySys faulty;
    OpenFiles own{faulty};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout, job.split};
    faulty.fail_at(c.call, c.at, c.err);
    input = pattern_bytes(kSize);
    write_file("IN", input);
    fs::remove("OUT");
    filein = "IN";
    fileout = "OUT";
    try {
      process_files_batch(j);
      ADD_FAILURE() << "no failure at " << c.at;
      continue;
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), c.number) << c.at;
      EXPECT_EQ(con.current_line(), c.line) << c.at;
      // Whatever the other ranges did meanwhile, the output is a prefix that ends before the
      // failure, and the report gives its length.
      const auto complete = static_cast<std::int64_t>(fs::file_size("OUT"));
      EXPECT_LE(complete, c.at) << c.at;
      EXPECT_EQ(e.file(), c.file) << c.at;
      EXPECT_EQ(e.reason().rfind(c.reason, 0), 0u) << c.at << ": " << e.reason();
      EXPECT_EQ(e.detail(), c.doing + (" (" + std::to_string(complete) + kIncomplete)) << c.at;
      expect_prefix(complete);
    }
    own.close_all();
  }
}

TEST_F(RangedJobTest, OnlyOutputsOfAChunkOrMoreAreReserved) {
  for (const std::int64_t size : {std::int64_t{1}, kChunk - 1, kChunk}) {
    FaultySys counting;
    OpenFiles own{counting};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout, job.split};
    write_file("IN", pattern_bytes(static_cast<std::size_t>(size)));
    fs::remove("OUT");
    filein = "IN";
    fileout = "OUT";
    process_files_batch(j);
    EXPECT_EQ(counting.count(SysCall::kFallocate), size >= kChunk ? 1 : 0) << size;
  }
}

// A job that fails gives back the space reserved past what it wrote.
TEST_F(RangedJobTest, AFailedJobKeepsNoReservedSpace) {
  for (const int ranges : {1, 3}) {
    FaultySys faulty;
    OpenFiles own{faulty};
    FileJob j{con, clock, ks, cs, timer, own, filein, fileout, {1, ranges}};
    faulty.fail_at(SysCall::kPread, kMiB, EIO);  // the second chunk, in either way of working
    write_file("IN", pattern_bytes(8 * kMiB));
    fs::remove("OUT");
    filein = "IN";
    fileout = "OUT";
    EXPECT_THROW(process_files_batch(j), platform::RuntimeError);
    struct stat st {};
    ASSERT_EQ(::stat("OUT", &st), 0);
    EXPECT_LE(st.st_size, kMiB) << ranges;
    EXPECT_LE(st.st_blocks * 512, st.st_size + 64 * 1024) << "reserved blocks kept";
    own.close_all();
  }
}

}  // namespace
}  // namespace tarnwell::files
