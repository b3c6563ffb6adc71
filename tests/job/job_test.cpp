// The file job's chunk loop: the bytes at any stream offset, in order and in ranges, and what
// every failure, short transfer, stop and wait leaves behind and says.
#include "job/job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/paths.h"
#include "support/bytes.h"
#include "support/faulty_sys.h"
#include "support/temp_dir.h"
#include "support/transformed.h"

namespace tarnwell::job {
namespace {

namespace fs = std::filesystem;
using testing::FaultySys;
using testing::SysCall;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

class JobTest : public ::testing::Test {
 protected:
  // `size` bytes in IN; OUT new and empty.
  void make_input(std::uint64_t size) {
    input =
        testing::pattern_bytes(static_cast<std::size_t>(size), static_cast<std::uint32_t>(size));
    testing::write_file("IN", input);
    fs::remove("OUT");
    in = platform::Descriptor(real, ::open("IN", O_RDONLY | O_CLOEXEC));
    out = platform::Descriptor(real, ::open("OUT", O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    faults.emplace();  // no faults, no calls counted
  }

  // IN to OUT from the start, in order unless `ranges` says otherwise.
  Spec spec(bool exact = true, int ranges = 1) {
    Spec s(*faults, ks, End(in.get(), true), End(out.get(), false));
    s.length = {input.size(), exact};
    s.split = {.min_length = 1, .ranges = ranges};
    s.reserve = ranges > 1;
    return s;
  }

  // OUT holds exactly the first `bytes` bytes of the transform of IN.
  void expect_prefix(std::uint64_t bytes, const char* what) {
    const auto all = testing::transformed(ks, input);
    EXPECT_EQ(testing::read_file("OUT"),
              std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<long>(bytes)))
        << what;
  }

  testing::TempDir dir;
  platform::Sys& real = platform::system_calls();
  std::optional<FaultySys> faults{std::in_place};
  FaultySys& sys() { return *faults; }
  cipher::KeySchedule ks = cipher::schedule_for("5E0B7C21");
  std::vector<std::uint8_t> input;
  platform::Descriptor in;
  platform::Descriptor out;
};

TEST_F(JobTest, TheBytesInOrderAndInRangesAtEverySize) {
  for (const int ranges : {1, 2, 3}) {
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{511}, kMiB,
                                     2 * kMiB + 1, 5 * kMiB + 700}) {
      make_input(size);
      std::uint64_t told = 0;
      Spec s = spec(true, ranges);
      std::atomic<std::uint64_t> progress{0};
      s.progress = [&](std::uint64_t bytes) { progress += bytes; };
      const Result r = run(s);
      told = progress;
      EXPECT_EQ(r.ending, Ending::kDone) << size;
      EXPECT_EQ(r.complete, size) << size;
      EXPECT_EQ(told, size) << "progress adds up to the job";
      EXPECT_EQ(r.in_ranges, ranges > 1 && size >= kMiB) << size << " in " << ranges;
      expect_prefix(size, "the whole transform");
    }
  }
}

TEST_F(JobTest, AnyStreamOffsetAndAnyPlaceInTheFiles) {
  make_input(3 * kMiB + 5);
  for (const std::uint64_t from :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{59'994'881}, kMiB + 3}) {
    for (const int ranges : {1, 2}) {
      ASSERT_EQ(::ftruncate(out.get(), 0), 0);
      // The job's first byte is byte 7 of IN, and goes to byte 0 of OUT.
      Spec s(sys(), ks, End(in.get(), true, 7), End(out.get(), true, 0));
      s.from = from;
      s.length = {input.size() - 7, true};
      s.split = {.min_length = 1, .ranges = ranges};
      s.reserve = true;
      const Result r = run(s);
      ASSERT_EQ(r.ending, Ending::kDone);
      std::vector<std::uint8_t> want(input.begin() + 7, input.end());
      cipher::transform_at(ks, from, want, want);
      EXPECT_EQ(testing::read_file("OUT"), want) << from << " in " << ranges;
    }
  }
}

TEST_F(JobTest, UntilTheEndReadsWhatTheInputGives) {
  // A file expected shorter than it is (it grew, or its size says nothing, as in /proc): the
  // job goes on to its end; in sequence, one read's worth at a time.
  make_input(2 * kMiB + 100);
  Spec s(sys(), ks, End(in.get(), false), End(out.get(), false));
  s.length = {10, /*exact=*/false};
  sys().limit(SysCall::kRead, 1, 1000);
  const Result r = run(s);
  EXPECT_EQ(r.ending, Ending::kDone);
  EXPECT_EQ(r.complete, input.size());
  expect_prefix(input.size(), "until the end");
}

// The faults of one call, in order, with 512-byte granules: what the output holds, the side,
// the errno and how far the failing side got.
TEST_F(JobTest, EachFaultInOrderLeavesAPrefixAndSaysWhere) {
  constexpr std::uint64_t kSize = 2 * kMiB + 700;  // two chunks and a remainder of 700
  const struct {
    const char* what;
    SysCall call;
    std::int64_t at;  // a byte of the failing call (fail_at), or -1: call number `nth` fails
    int nth;
    int err;        // with `at` 0: the call moves only the bytes before it
    int short_nth;  // > 0: that call moves at most `short_bytes`
    std::size_t short_bytes;
    Ending ending;
    Side side;
    int want_err;
    std::uint64_t reached;
    std::uint64_t complete;
  } cases[] = {
      {"the first read", SysCall::kPread, 0, 0, EIO, 0, 0, Ending::kFailed, Side::kInput, EIO, 0,
       0},
      {"a read in the second chunk", SysCall::kPread, kMiB + 1000, 0, EIO, 0, 0, Ending::kFailed,
       Side::kInput, EIO, kMiB, kMiB},
      {"the input ends in a chunk: its whole granules go on", SysCall::kPread, kMiB + 1000, 0, 0, 0,
       0, Ending::kFailed, Side::kInput, 0, kMiB + 1000, kMiB + 512},
      {"the input ends in the remainder: none of it goes on", SysCall::kPread, 2 * kMiB + 600, 0, 0,
       0, 0, Ending::kFailed, Side::kInput, 0, 2 * kMiB + 600, 2 * kMiB + 512},
      {"short reads are read on", SysCall::kPread, -1, 0, 0, 1, 4096, Ending::kDone, Side::kInput,
       0, 0, kSize},
      {"short writes are written on", SysCall::kWrite, -1, 0, 0, 2, 100, Ending::kDone,
       Side::kInput, 0, 0, kSize},
      {"the second write fails", SysCall::kWrite, -1, 2, ENOSPC, 0, 0, Ending::kFailed,
       Side::kOutput, ENOSPC, kMiB, kMiB},
      {"a write after a short one fails", SysCall::kWrite, -1, 3, EIO, 2, 100, Ending::kFailed,
       Side::kOutput, EIO, kMiB + 100, kMiB + 100},
      {"a write that stores nothing: the disk is full", SysCall::kWrite, -1, 0, 0, 1, 0,
       Ending::kFailed, Side::kOutput, ENOSPC, 0, 0},
  };
  for (const auto& c : cases) {
    make_input(kSize);
    if (c.at >= 0)
      sys().fail_at(c.call, c.at, c.err);
    else if (c.err != 0)
      sys().fail(c.call, c.nth, c.err);
    if (c.short_nth > 0)
      sys().limit(c.call, c.short_nth, c.short_bytes);
    Spec s = spec();
    s.granule = 512;
    const Result r = run(s);
    EXPECT_EQ(r.ending, c.ending) << c.what;
    EXPECT_EQ(r.complete, c.complete) << c.what;
    if (c.ending == Ending::kFailed) {
      EXPECT_EQ(r.side, c.side) << c.what;
      EXPECT_EQ(r.err, c.want_err) << c.what;
      EXPECT_EQ(r.reached, c.reached) << c.what;
    }
    expect_prefix(c.complete, c.what);
  }
}

TEST_F(JobTest, ARefusedDirectionFailsItsSide) {
  make_input(1000);
  Spec unwritable = spec();
  unwritable.output.refused = EBADF;
  const Result w = run(unwritable);
  EXPECT_EQ(w.ending, Ending::kFailed);
  EXPECT_EQ(w.side, Side::kOutput);
  EXPECT_EQ(w.err, EBADF);
  Spec unreadable = spec();
  unreadable.input.refused = EACCES;
  const Result r = run(unreadable);
  EXPECT_EQ(r.side, Side::kInput);
  EXPECT_EQ(r.err, EACCES);
  EXPECT_EQ(sys().count(SysCall::kWrite), 0);
}

// Ranges of 2, 2 and 3 chunks: [0, 2 MiB), [2 MiB, 4 MiB), [4 MiB, 6 MiB + 700).
TEST_F(JobTest, AFaultInAnyRangeCutsTheOutputToThePrefixBeforeIt) {
  constexpr std::uint64_t kSize = 6 * kMiB + 700;
  const struct {
    SysCall call;
    std::int64_t at;
    int err;
    Side side;
  } cases[] = {
      {SysCall::kPread, 0, EIO, Side::kInput},
      {SysCall::kPread, 3 * kMiB, EIO, Side::kInput},
      {SysCall::kPread, 6 * kMiB + 600, 0, Side::kInput},
      {SysCall::kPwrite, 10, ENOSPC, Side::kOutput},
      {SysCall::kPwrite, 5 * kMiB, EDQUOT, Side::kOutput},
  };
  for (const auto& c : cases) {
    make_input(kSize);
    sys().fail_at(c.call, c.at, c.err);
    const Result r = run(spec(true, 3));
    EXPECT_TRUE(r.in_ranges);
    EXPECT_EQ(r.ending, Ending::kFailed) << c.at;
    EXPECT_EQ(r.side, c.side) << c.at;
    EXPECT_EQ(r.err, c.err) << c.at;
    EXPECT_LE(r.complete, static_cast<std::uint64_t>(c.at)) << c.at;
    EXPECT_EQ(fs::file_size("OUT"), r.complete) << "cut to the prefix: " << c.at;
    expect_prefix(r.complete, "a prefix");
  }
}

TEST_F(JobTest, WhenAJobGoesInRanges) {
  const struct {
    const char* what;
    std::int64_t min_length;
    int ranges;
    bool reserve;
    bool refuse_reservation;
    bool same_file;
    bool in_ranges;
  } cases[] = {
      {"a large file to another", 1, 2, true, false, false, true},
      {"the threshold itself", 3 * kMiB, 2, true, false, false, true},
      {"shorter than the threshold", 3 * kMiB + 1, 2, true, false, false, false},
      {"one range", 1, 1, true, false, false, false},
      {"no reservation asked", 1, 2, false, false, false, false},
      {"the reservation refused", 1, 2, true, true, false, false},
      {"one file", 1, 2, true, false, true, false},
  };
  for (const auto& c : cases) {
    make_input(3 * kMiB);
    if (c.refuse_reservation)
      sys().fail(SysCall::kFallocate, 1, EOPNOTSUPP, FaultySys::kForever);
    Spec s = spec(true, c.ranges);
    s.split.min_length = c.min_length;
    s.reserve = c.reserve;
    if (c.same_file) {
      out = platform::Descriptor(real, ::open("IN", O_RDWR | O_CLOEXEC));
      s.input = End(out.get(), true);
      s.output = End(out.get(), true);
    }
    const Result r = run(s);
    EXPECT_EQ(r.ending, Ending::kDone) << c.what;
    EXPECT_EQ(r.in_ranges, c.in_ranges) << c.what;
  }
}

TEST_F(JobTest, OnlyOutputsOfAChunkOrMoreAreReservedAndAFailureGivesTheRoomBack) {
  for (const std::uint64_t size : {std::uint64_t{1}, kMiB - 1, kMiB}) {
    make_input(size);
    Spec s = spec();
    s.reserve = true;
    ASSERT_EQ(run(s).ending, Ending::kDone);
    EXPECT_EQ(sys().count(SysCall::kFallocate), size >= kMiB ? 1 : 0) << size;
  }
  for (const int ranges : {1, 2}) {
    make_input(8 * kMiB);
    sys().fail_at(SysCall::kPread, kMiB, EIO);
    Spec s = spec(true, ranges);
    s.reserve = true;
    ASSERT_EQ(run(s).ending, Ending::kFailed);
    struct stat st {};
    ASSERT_EQ(::fstat(out.get(), &st), 0);
    EXPECT_LE(st.st_blocks * 512, st.st_size + 64 * 1024) << "no room kept past the end";
  }
}

TEST_F(JobTest, AStopEndsTheJobBetweenChunks) {
  for (const int ranges : {1, 3}) {
    make_input(6 * kMiB + 5);
    int chunks = 0;
    Spec s = spec(true, ranges);
    std::atomic<int> written{0};
    s.progress = [&](std::uint64_t) { ++written; };
    s.stop = [&] { return ranges == 1 ? ++chunks > 2 : written.load() >= 1; };
    const Result r = run(s);
    EXPECT_EQ(r.ending, Ending::kStopped);
    if (ranges == 1) {
      EXPECT_EQ(r.complete, 2 * kMiB);
    }
    EXPECT_EQ(r.complete % kMiB, 0u) << "on a chunk's end";
    EXPECT_EQ(fs::file_size("OUT") >= r.complete, true);
    expect_prefix(ranges == 1 ? r.complete : fs::file_size("OUT"), "stopped");
  }
}

// Holds the ranges that did not set the stop off in their second chunk's read until the one
// that does has failed (or raised a stop signal), so that the test knows how far each got.
class GatedSys : public FaultySys {
 public:
  std::atomic<bool> stop{false};

  // The read at `trigger` waits until `held` reads wait at the gate, then fails (err != 0) or
  // raises a stop signal and opens the gate. Reads at the offsets in `free_chunks` go on at
  // once; all other reads wait for the gate.
  GatedSys(std::int64_t trigger, int err, std::vector<std::int64_t> free_chunks, int held)
      : trigger_(trigger), err_(err), free_(std::move(free_chunks)), held_(held) {}

  ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) override {
    if (offset == trigger_) {
      wait_until_held();
      ssize_t n;
      if (err_ != 0) {
        errno = err_;
        n = -1;
      } else {
        stop = true;
        n = FaultySys::pread(fd, buf, count, offset);
      }
      open_gate();
      return n;
    }
    if (std::find(free_.begin(), free_.end(), offset) == free_.end())
      wait_for_gate();
    return FaultySys::pread(fd, buf, count, offset);
  }

 private:
  static constexpr auto kPatience = std::chrono::seconds(20);

  void wait_until_held() {
    std::unique_lock lock(mutex_);
    if (!gate_.wait_for(lock, kPatience, [&] { return waiting_ >= held_; }))
      ADD_FAILURE() << "the other ranges never reached their second chunk";
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    gate_.notify_all();
  }
  void wait_for_gate() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    gate_.notify_all();
    if (!gate_.wait_for(lock, kPatience, [&] { return open_; }))
      ADD_FAILURE() << "the range that sets the stop off never read";
    // A failing range marks the job failed just after its read returns; give it that moment.
    if (err_ != 0)
      gate_.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
  }

  std::int64_t trigger_;
  int err_;
  std::vector<std::int64_t> free_;
  int held_;
  std::mutex mutex_;
  std::condition_variable gate_;
  int waiting_ = 0;
  bool open_ = false;
};

// Three ranges of three chunks each; the middle one sets the stop off at its first chunk while
// the others are held at their second. Each of them finishes that chunk and stops: ranges 0
// and 2 write two chunks, range 1 one chunk (a stop) or none (a failure).
TEST_F(JobTest, EveryRangeStopsAtItsNextChunk) {
  for (const int err : {0, EIO}) {
    make_input(9 * kMiB + 300);
    GatedSys gated(3 * kMiB, err, {0, 6 * kMiB}, 2);
    Spec s(gated, ks, End(in.get(), true), End(out.get(), false));
    s.length = {input.size(), true};
    s.split = {.min_length = 1, .ranges = 3};
    s.reserve = true;
    s.stop = [&] { return gated.stop.load(); };
    const Result r = run(s);
    EXPECT_EQ(r.ending, err == 0 ? Ending::kStopped : Ending::kFailed) << err;
    EXPECT_EQ(r.complete, 2 * kMiB) << err;
    EXPECT_EQ(gated.count(SysCall::kPwrite), err == 0 ? 5 : 4) << err;
    expect_prefix(2 * kMiB, "every range at its next chunk");
  }
}

// A Sys whose writes are interrupted by a signal after `bytes` bytes, as a write to a stalled
// pipe is; reads are real.
class InterruptedWrites : public FaultySys {
 public:
  explicit InterruptedWrites(std::size_t bytes) : left_(bytes) {}
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    if (left_ == 0) {
      ++interrupted_;
      errno = EINTR;
      return -1;
    }
    const ssize_t n = FaultySys::write(fd, buf, std::min(count, left_));
    left_ -= static_cast<std::size_t>(n);
    return n;
  }
  int interrupted_ = 0;

 private:
  std::size_t left_;
};

TEST_F(JobTest, AStopEndsAWriteThatWaits) {
  make_input(3 * kMiB);
  InterruptedWrites stalled(kMiB + 10);
  int asked = 0;
  Spec s(stalled, ks, End(in.get(), true), End(out.get(), false));
  s.length = {input.size(), true};
  // The first interruption is not a stop (another signal); the second is.
  s.stop = [&] { return stalled.interrupted_ >= 2 && ++asked > 0; };
  const Result r = run(s);
  EXPECT_EQ(r.ending, Ending::kStopped);
  EXPECT_EQ(r.complete, kMiB + 10) << "the bytes written before the stop count";
  EXPECT_EQ(stalled.interrupted_, 2);
  expect_prefix(kMiB + 10, "stopped in a write");
}

TEST_F(JobTest, AnOutputThatTakesNothingIsWaitedFor) {
  make_input(3000);
  sys().fail(SysCall::kWrite, 1, EAGAIN, 3);
  int waits = 0;
  Spec s = spec();
  s.output.wait = [&] { ++waits; };
  const Result r = run(s);
  EXPECT_EQ(r.ending, Ending::kDone);
  EXPECT_EQ(waits, 3);
  expect_prefix(3000, "after the waits");
  // Without a wait, EAGAIN is the output's failure.
  make_input(3000);
  sys().fail(SysCall::kWrite, 1, EAGAIN);
  const Result failed = run(spec());
  EXPECT_EQ(failed.side, Side::kOutput);
  EXPECT_EQ(failed.err, EAGAIN);
}

TEST_F(JobTest, ACallersTransformSeesTheChunksInOrder) {
  make_input(2 * kMiB + 300);
  std::vector<std::uint64_t> offsets;
  Spec s = spec();
  s.granule = 512;
  s.transform = [&](std::span<std::uint8_t> chunk, std::uint64_t offset) {
    offsets.push_back(offset);
    cipher::transform_at(ks, offset, chunk, chunk);
  };
  ASSERT_EQ(run(s).ending, Ending::kDone);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, kMiB, 2 * kMiB}));
  expect_prefix(input.size(), "the caller's transform");
}

// A rewrite that writes each byte twice and ends with a mark: the output is its bytes, the
// result counts them, and the job stays in order (no ranges) whatever was asked.
class Doubling : public Rewrite {
 public:
  void convert(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& out) override {
    for (std::uint8_t b : chunk)
      out.insert(out.end(), {b, b});
  }
  void finish(std::vector<std::uint8_t>& out) override { out.push_back('!'); }
};

TEST_F(JobTest, ARewriteWritesWhatItGivesInOrder) {
  make_input(2 * kMiB + 3);
  Doubling doubling;
  Spec s = spec(/*exact=*/false, /*ranges=*/2);
  s.input.positioned = false;
  s.rewrite = &doubling;
  std::uint64_t progress = 0;
  s.progress = [&](std::uint64_t bytes) { progress += bytes; };
  const Result r = run(s);
  EXPECT_EQ(r.ending, Ending::kDone);
  EXPECT_FALSE(r.in_ranges);
  EXPECT_EQ(progress, input.size()) << "progress counts the input";
  std::vector<std::uint8_t> want;
  doubling.convert(testing::transformed(ks, input), want);
  doubling.finish(want);
  EXPECT_EQ(r.complete, want.size());
  EXPECT_EQ(testing::read_file("OUT"), want);
}

}  // namespace
}  // namespace tarnwell::job
