// The batch road through the file job: the output against the reference engine for the sizes
// that matter, jobs in place, outputs longer than the input, a missing input, and an input past
// 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>

#include "job_fixture.h"

namespace tarnwell::files {
namespace {

class BatchJobTest : public JobTest {};

TEST_F(BatchJobTest, TheOutputIsTheEngineOverTheWholeInput) {
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{511}, std::size_t{512}, std::size_t{513}, std::size_t{1024},
        std::size_t{(1 << 20) - 1}, std::size_t{1 << 20}, std::size_t{(3 << 20) + 700}}) {
    const auto input = pattern_bytes(size, static_cast<std::uint32_t>(size));
    write_file("IN.BIN", input);
    fs::remove("OUT.BIN");
    ASSERT_FALSE(run_batch("IN.BIN", "OUT.BIN")) << size;
    EXPECT_EQ(read_file("OUT.BIN"), testing::transformed(ks, input)) << size;
    EXPECT_EQ(read_file("IN.BIN"), input) << "the input is only read";
    EXPECT_FALSE(files.any_open());
    EXPECT_EQ(con.current_line(), lines::kFileJobClosed);
  }
}

TEST_F(BatchJobTest, TheOnlyScreenOutputIsTheNewLineAfterTheWholeBlocks) {
  write_file("A", pattern_bytes(511));
  ASSERT_FALSE(run_batch("A", "B"));
  EXPECT_EQ(con.row(), 1);
  EXPECT_EQ(con.column(), 1);
  write_file("A", pattern_bytes(5000));
  ASSERT_FALSE(run_batch("A", "B"));
  EXPECT_EQ(con.row(), 2);
  EXPECT_EQ(con.column(), 1);
  EXPECT_EQ(console::screen_dump(con.screen()), std::string(24, '\n'));
}

TEST_F(BatchJobTest, RunningTheOutputThroughAgainGivesTheInputBack) {
  const auto input = pattern_bytes(100'000);
  write_file("CLEAR", input);
  ASSERT_FALSE(run_batch("CLEAR", "CIPHER"));
  EXPECT_NE(read_file("CIPHER"), input);
  ASSERT_FALSE(run_batch("CIPHER", "BACK"));
  EXPECT_EQ(read_file("BACK"), input);
}

TEST_F(BatchJobTest, AJobInPlaceReadsEachBlockBeforeWritingIt) {
  const auto input = pattern_bytes((2 << 20) + 333);
  const auto expected = testing::transformed(ks, input);
  const struct {
    const char* name;
    const char* in;
    const char* out;
    void (*prepare)();
  } cases[] = {
      {"same name", "F", "F", [] {}},
      {"dot slash", "./F", "F", [] {}},
      {"other case", "F", "f", [] {}},
      {"hard link", "F", "L", [] { fs::create_hard_link("F", "L"); }},
      {"symbolic link", "S", "F", [] { fs::create_symlink("F", "S"); }},
  };
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      fs::remove(entry.path());
    write_file("F", input);
    c.prepare();
    ASSERT_FALSE(run_batch(c.in, c.out)) << c.name;
    EXPECT_EQ(read_file("F"), expected) << c.name;
  }
}

TEST_F(BatchJobTest, AShorterOutputGrowsAndALongerOneIsCut) {
  const auto input = pattern_bytes(3000);
  write_file("IN", input);
  write_file("SHORT", pattern_bytes(10, 7));
  write_file("LONG", pattern_bytes(1 << 20, 7));
  ASSERT_FALSE(run_batch("IN", "SHORT"));
  EXPECT_EQ(read_file("SHORT"), testing::transformed(ks, input));
  ASSERT_FALSE(run_batch("IN", "LONG"));
  EXPECT_EQ(read_file("LONG"), testing::transformed(ks, input));
}

TEST_F(BatchJobTest, TheOutputIsOpenedWithoutCuttingIt) {
  // Cut only at the end: the first write already finds the old length.
  write_file("IN", pattern_bytes(3000));
  write_file("OUT", pattern_bytes(5000, 7));
  sys.fail(testing::SysCall::kWrite, 1, ENOSPC);
  ASSERT_TRUE(run_batch("IN", "OUT"));
  EXPECT_EQ(fs::file_size("OUT"), 5000u);
}

TEST_F(BatchJobTest, AMissingInputIsReportedAndNotCreated) {
  EXPECT_THROW(run_batch("NONE", "OUT"), console::GotoParamError);
  EXPECT_EQ(console::trimmed_row(con.screen(), 2),
            std::string(15, ' ') + "NONE does not exist or has 0 length");
  EXPECT_EQ(con.row(), 4);
  EXPECT_FALSE(files.any_open());
  EXPECT_FALSE(fs::exists("NONE")) << "an input is only read, never created";
  EXPECT_FALSE(fs::exists("OUT"));
  EXPECT_EQ(con.current_line(), lines::kFileJobOpenInput);
}

TEST_F(BatchJobTest, NamesAreFoundWhateverTheirCase) {
  fs::create_directory("Data");
  const auto input = pattern_bytes(700);
  write_file("Data/Input.Bin", input);
  ASSERT_FALSE(run_batch("DATA\\INPUT.BIN", "DATA/OUTPUT.BIN"));
  EXPECT_EQ(read_file("Data/OUTPUT.BIN"), testing::transformed(ks, input));
}

// Passes every call to the real system, except the writes to the file opened as "OUT" and the
// reads of the input's holes. The writes are counted and kept only inside the windows the test
// looks at, so that an output of gigabytes needs no disk; a read that touches none of the
// input's data regions is served as the zeros the system would give, so that the test need
// not wait for gigabytes of page cache. Reads of the data regions, past 4 GiB too, are real.
class SparseJobSys : public platform::Sys {
 public:
  using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
  SparseJobSys(Ranges data, Ranges windows)
      : data_(std::move(data)), windows_(std::move(windows)) {}

  int open(const char* path, int flags, mode_t mode) override {
    const int fd = real_.open(path, flags, mode);
    if (std::string_view(path) == "OUT")
      out_fd_ = fd;
    return fd;
  }
  ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) override {
    const std::int64_t end = offset + static_cast<std::int64_t>(count);
    const bool touches_data = std::any_of(data_.begin(), data_.end(), [&](const auto& r) {
      return offset < r.second && r.first < end;
    });
    if (fd == out_fd_ || touches_data)
      return real_.pread(fd, buf, count, offset);
    std::memset(buf, 0, count);
    ++hole_reads_;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    if (fd != out_fd_)
      return real_.write(fd, buf, count);
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    const std::int64_t end = written_ + static_cast<std::int64_t>(count);
    for (const auto& [from, to] : windows_) {
      for (std::int64_t at = std::max(from, written_); at < std::min(to, end); ++at) {
        kept_[at] = bytes[at - written_];
      }
    }
    written_ = end;
    return static_cast<ssize_t>(count);
  }
  ssize_t pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    return real_.pwrite(fd, buf, count, offset);
  }
  off_t lseek(int fd, off_t offset, int whence) override { return real_.lseek(fd, offset, whence); }
  int fstat(int fd, struct stat* st) override { return real_.fstat(fd, st); }
  int lstat(const char* path, struct stat* st) override { return real_.lstat(path, st); }
  int stat(const char* path, struct stat* st) override { return real_.stat(path, st); }
  int ftruncate(int fd, off_t length) override { return real_.ftruncate(fd, length); }
  int fcntl_lock(int fd, int cmd, struct flock* lock) override {
    return real_.fcntl_lock(fd, cmd, lock);
  }
  // A file system that cannot reserve space: the real output must not get gigabytes of blocks.
  int fallocate(int, int, off_t, off_t) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  int close(int fd) override { return real_.close(fd); }
  int list_directory(const char* path, std::vector<std::string>& names) override {
    return real_.list_directory(path, names);
  }

  std::int64_t written() const { return written_; }
  const std::map<std::int64_t, std::uint8_t>& kept() const { return kept_; }
  int hole_reads() const { return hole_reads_; }

 private:
  platform::Sys& real_ = platform::system_calls();
  Ranges data_;
  Ranges windows_;
  int out_fd_ = -1;
  std::int64_t written_ = 0;
  std::map<std::int64_t, std::uint8_t> kept_;
  int hole_reads_ = 0;
};

// The keystream byte at stream position j, in closed form.
std::uint8_t keystream_at(const cipher::KeySchedule& ks, std::int64_t j) {
  const auto entry = [&](int loop, int period) {
    return ks.rndtab[static_cast<std::size_t>((loop - 1 + j) % period + 1)];
  };
  return static_cast<std::uint8_t>(entry(ks.loopptr[0], cipher::kPeriod1) ^
                                   entry(ks.loopptr[1], cipher::kPeriod2) ^
                                   entry(ks.loopptr[2], cipher::kPeriod3));
}

TEST_F(BatchJobTest, ASparseInputPastFourGibibytes) {
  constexpr std::int64_t k4G = std::int64_t{1} << 32;
  // Whole blocks past 2^32, and a remainder of 265 bytes.
  constexpr std::int64_t kSize = k4G + (std::int64_t{1} << 20) + 777;
  constexpr std::int64_t kData = 4096;
  const SparseJobSys::Ranges data = {
      {0, kData}, {k4G - kData / 2, k4G + kData / 2}, {kSize - kData, kSize}};
  const auto bytes = pattern_bytes(kData);
  {
    const int fd = ::open("IN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    for (const auto& region : data) {
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), region.first), kData);
    }
    ::close(fd);
  }
  const SparseJobSys::Ranges windows = {{0, 5000}, {k4G - 3000, k4G + 3000}, {kSize - 5000, kSize}};
  SparseJobSys sparse(data, windows);
  OpenFiles sparse_files{sparse};
  FileJob big{con, clock, ks, cs, timer, sparse_files, filein, fileout};
  filein = "IN";
  fileout = "OUT";
  process_files_batch(big);

  EXPECT_EQ(sparse.written(), kSize);
  EXPECT_GT(sparse.hole_reads(), 4000);
  const auto input_at = [&](std::int64_t at) -> std::uint8_t {
    for (const auto& region : data) {
      if (at >= region.first && at < region.second) {
        return bytes[static_cast<std::size_t>(at - region.first)];
      }
    }
    return 0;  // a hole
  };
  std::size_t checked = 0;
  for (const auto& [from, to] : windows) {
    for (std::int64_t at = from; at < to; ++at) {
      ASSERT_EQ(sparse.kept().at(at), input_at(at) ^ keystream_at(ks, at)) << "offset " << at;
      ++checked;
    }
  }
  EXPECT_EQ(checked, sparse.kept().size());
}

// Raises a stop signal from inside write number `nth`, as one that arrives while that chunk is
// being written.
class SignalDuringWrite : public testing::FaultySys {
 public:
  SignalDuringWrite(int nth, int signo) : nth_(nth), signo_(signo) {}
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    if (++writes_ == nth_)
      ::raise(signo_);
    return FaultySys::write(fd, buf, count);
  }

 private:
  int nth_;
  int signo_;
  int writes_ = 0;
};

TEST_F(BatchJobTest, AStopSignalEndsTheJobAtTheEndOfTheChunkItCameIn) {
  constexpr std::int64_t kMiB = 1 << 20;
  const auto input = pattern_bytes(3 * kMiB + 100);
  const auto transformed = testing::transformed(ks, input);
  struct Case {
    const char* out;
    int nth_write;  // three chunks of whole blocks, then the remainder block
    int signo;
    std::int64_t written;
  };
  const Case cases[] = {
      {"OUT.BIN", 1, SIGTERM, kMiB},
      {"OUT.BIN", 2, SIGHUP, 2 * kMiB},
      {"IN.BIN", 2, SIGINT, 2 * kMiB},
      {"OUT.BIN", 4, SIGTERM, 3 * kMiB + 100},  // the last block: the job is complete
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " " + std::to_string(c.nth_write));
    write_file("IN.BIN", input);
    fs::remove("OUT.BIN");
    SignalDuringWrite signalling(c.nth_write, c.signo);
    OpenFiles stopped_files{signalling};
    FileJob stopped_job{con, clock, ks, cs, timer, stopped_files, filein, fileout};
    filein = "IN.BIN";
    fileout = c.out;
    try {
      process_files_batch(stopped_job);
      ADD_FAILURE() << "the job ran to its end";
    } catch (const JobStopped& stop) {
      EXPECT_EQ(stop.signo, c.signo);
      EXPECT_EQ(stop.written, c.written);
      EXPECT_EQ(stop.length, static_cast<std::int64_t>(input.size()));
      EXPECT_EQ(stop.in_place, std::string(c.out) == "IN.BIN");
      EXPECT_EQ(stop.path, c.out);
    }
    EXPECT_EQ(platform::pending_stop(), 0);
    stopped_files.close_all();
    const auto out = read_file(c.out);
    const auto n = static_cast<std::size_t>(c.written);
    // The chunks written are the transform; in place, the rest of the file is as it was.
    ASSERT_EQ(out.size(), std::string(c.out) == "IN.BIN" ? input.size() : n);
    EXPECT_TRUE(
        std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), transformed.begin()));
    EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(),
                           input.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  // The signals' own handling is back: the default, not the job's.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(BatchJobTest, AnInputThatGrewInPlaceKeepsWhatWasAddedAndSaysSo) {
  // Bytes appended while the job runs (here: between its two chunks) are not cut off.
  const auto input = pattern_bytes((1 << 20) + 5000);
  write_file("G.BIN", input);
  class AppendDuringWrite : public testing::FaultySys {
   public:
    ssize_t write(int fd, const void* buf, std::size_t count) override {
      if (++writes_ == 1) {
        const int log = ::open("G.BIN", O_WRONLY | O_APPEND);
        EXPECT_EQ(::write(log, "LOG\n", 4), 4);
        ::close(log);
      }
      return FaultySys::write(fd, buf, count);
    }

   private:
    int writes_ = 0;
  } appending;
  OpenFiles grown_files{appending};
  FileJob grown_job{con, clock, ks, cs, timer, grown_files, filein, fileout};
  filein = fileout = "G.BIN";
  const JobEnd end = process_files_batch(grown_job);
  EXPECT_TRUE(end.in_place);
  EXPECT_EQ(end.length, static_cast<std::int64_t>(input.size()));
  EXPECT_EQ(end.input_now, end.length + 4);
  auto expected = testing::transformed(ks, input);
  expected.insert(expected.end(), {'L', 'O', 'G', '\n'});
  EXPECT_EQ(read_file("G.BIN"), expected);
}

}  // namespace
}  // namespace tarnwell::files
