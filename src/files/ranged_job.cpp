// The batch job for large files on several threads.
//
// The file is cut into a few contiguous ranges on whole chunks. Each range has its own thread
// and its own 1 MiB buffer and goes through its part in order: a positioned read, the transform
// at the chunk's own stream offset (no thread waits for the bytes before its range), a
// positioned write. The threads share nothing but the files, the schedule and a stop flag:
// the first failure sets the flag and every other range stops before its next chunk, as does
// a stop signal. What the ranges leave behind is then cut to the part complete from byte 0, so
// an incomplete output is always a prefix of the right one.
#include "files/ranged_job.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwell::files {
namespace {

using platform::IoResult;

constexpr std::int64_t kChunk = std::int64_t{1} << 20;
constexpr std::int64_t kBlock = 512;
// Two ranges give nearly all of the gain of three or four for less processor time: 1 GiB on
// ext4 took 0.67-0.78 x one thread's time in two ranges, 0.63-0.83 x in four, and 435 against
// 588 ms of CPU (tarnwell_split_bench), which a machine shared with other work feels.
constexpr int kMaxRanges = 2;
// The input ended before the length it had when it was opened.
using platform::error::kInputPastEnd;

// One thread's part of the file: [begin, end), complete up to `done`.
struct Range {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int64_t done = 0;
};

// Why a range stopped early: the errno (0 for a read that met the end of the file), whether it
// was the write, and the offset the read got to.
struct Failure {
  int err = 0;
  bool writing = false;
  std::int64_t at = 0;
};

// What the ranges share while they run.
struct Ranges {
  Ranges(const platform::DosFile& input, const platform::DosFile& output,
         const cipher::KeySchedule& ks)
      : input(input), output(output), ks(ks) {}

  const platform::DosFile& input;
  const platform::DosFile& output;
  const cipher::KeySchedule& ks;
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::optional<Failure> first_failure;

  void fail(const Failure& failure) {
    {
      std::lock_guard lock(mutex);
      if (!first_failure)
        first_failure = failure;
    }
    failed.store(true, std::memory_order_relaxed);
  }
  bool stopping() const {
    return failed.load(std::memory_order_relaxed) || platform::pending_stop() != 0;
  }
};

// The ranges of a file of `filelen` bytes: `count` of them, or fewer when the file has fewer
// chunks, each starting on a chunk.
std::vector<Range> split_into(std::int64_t filelen, int count) {
  const std::int64_t chunks = (filelen + kChunk - 1) / kChunk;
  const std::int64_t n = std::max<std::int64_t>(1, std::min<std::int64_t>(count, chunks));
  std::vector<Range> ranges;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t begin = chunks * i / n * kChunk;
    const std::int64_t end = i == n - 1 ? filelen : chunks * (i + 1) / n * kChunk;
    ranges.push_back({begin, end, begin});
  }
  return ranges;
}

// One range, chunk by chunk, until it is done, it fails, or another range failed. A read that
// ends early still passes on its whole blocks, as the one-thread job does.
void run_range(Ranges& shared, Range& range) noexcept {
  try {
    const platform::PageBuffer buffer(
        static_cast<std::size_t>(std::min(kChunk, range.end - range.begin)));
    while (range.done < range.end && !shared.stopping()) {
      const std::int64_t at = range.done;
      const auto chunk =
          buffer.span().first(static_cast<std::size_t>(std::min(kChunk, range.end - at)));
      const IoResult got = shared.input.read_at(at, chunk);
      const std::size_t usable =
          got.bytes == chunk.size() ? got.bytes : got.bytes / kBlock * kBlock;
      if (usable > 0) {
        const auto part = chunk.first(usable);
        cipher::transform_at(shared.ks, static_cast<std::uint64_t>(at), part, part);
        const IoResult put = shared.output.write_at(at, part);
        range.done += static_cast<std::int64_t>(put.bytes);
        if (put.err != 0) {
          shared.fail({put.err, true, range.done});
          return;
        }
      }
      if (got.bytes < chunk.size()) {
        shared.fail({got.err, false, at + static_cast<std::int64_t>(got.bytes)});
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    shared.fail({ENOMEM, false, range.done});
  }
}

// Each range but the first on a thread of its own, the first on this one. A range whose thread
// the system would not start runs here after the first.
void run_all(Ranges& shared, std::vector<Range>& ranges) {
  std::vector<Range*> here{&ranges.front()};
  std::vector<std::jthread> threads;
  threads.reserve(ranges.size() - 1);
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    try {
      threads.emplace_back(run_range, std::ref(shared), std::ref(ranges[i]));
    } catch (const std::system_error&) {
      here.push_back(&ranges[i]);
    }
  }
  for (Range* range : here)
    run_range(shared, *range);
}  // the threads are joined here

// The bytes complete from the start of the file: every range up to the first one that is not
// done, and what that one did.
std::int64_t complete_prefix(const std::vector<Range>& ranges) {
  for (const Range& range : ranges) {
    if (range.done < range.end)
      return range.done;
  }
  return ranges.back().end;
}

// The numbered line the one-thread job shows for the same failure: a read that fails in the
// remainder block is the last block's line, one before any whole block was read the whole
// blocks' line, and anything later comes after an engine call.
int line_of(const Failure& failure, std::int64_t filelen) {
  if (failure.writing)
    return lines::kEnginePointerAdvance;
  if (failure.at >= filelen / kBlock * kBlock)
    return lines::kFileJobLastBlock;
  return failure.at < kBlock ? lines::kFileJobWholeBlocks : lines::kEnginePointerAdvance;
}

[[noreturn]] void raise_failure(const FileJob& job, const Failure& failure, std::int64_t complete) {
  const std::string outcome = " (" + std::to_string(complete) +
                              " bytes transformed and written; the output is incomplete and the "
                              "input untouched: run the job again)";
  if (failure.writing)
    platform::raise_file_errno(failure.err, job.fileout, "writing" + outcome);
  if (failure.err == 0) {
    throw platform::RuntimeError::about_file(kInputPastEnd, job.filein,
                                             "it ended at byte " + std::to_string(failure.at) +
                                                 ", before the length it had when the job began",
                                             "reading" + outcome);
  }
  platform::raise_file_errno(failure.err, job.filein, "reading" + outcome);
}

}  // namespace

int ranges_for(const RangeSplit& split) {
  if (split.ranges > 0)
    return split.ranges;
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(processors, 1, kMaxRanges);
}

namespace detail {

bool goes_in_ranges(FileJob& job, std::int64_t filelen, const OutputReservation& space) {
  return space.made() && !job.timer.timeron && filelen >= job.split.min_length &&
         ranges_for(job.split) > 1 && job.files.input.is_regular() &&
         !job.files.input.same_file_as(job.files.output);
}

std::int64_t process_ranges(FileJob& job, std::int64_t filelen) {
  job.con.line(lines::kFileJobWholeBlocks);
  Ranges shared{job.files.input, job.files.output, job.ks};
  std::vector<Range> ranges = split_into(filelen, ranges_for(job.split));
  run_all(shared, ranges);
  const std::int64_t complete = complete_prefix(ranges);
  if (shared.first_failure)
    job.con.line(line_of(*shared.first_failure, filelen));
  else if (complete > 0)
    job.con.line(lines::kEnginePointerAdvance);
  if (complete < filelen) {
    try {
      job.files.output.cut_to(complete);
    } catch (const platform::RuntimeError&) {
      // The report that follows says the output is incomplete either way.
    }
  }
  if (shared.first_failure)
    raise_failure(job, *shared.first_failure, complete);
  job.files.output.move_to(complete);
  job.cs = cipher::state_at(job.ks, static_cast<std::uint64_t>(complete));
  // The screen as after the one-thread job: a new line once whole blocks were processed.
  if (complete == filelen && filelen >= kBlock)
    job.con.end_line();
  return complete;
}

}  // namespace detail
}  // namespace tarnwell::files
