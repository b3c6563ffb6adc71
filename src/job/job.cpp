// The file job's one chunk loop, in order and in ranges.
//
// In order, each chunk is read, transformed and written before the next is read, so that a job
// that fails or stops leaves the output holding the transform of a prefix of the input. In
// ranges, the file is cut into a few contiguous ranges on whole chunks; each range has its own
// thread and buffer and goes through its part in order: a positioned read, the transform at the
// chunk's own stream offset (no range waits for the bytes before it), a positioned write. The
// first failure stops every range before its next chunk, as a stop does, and what the ranges
// leave behind is cut to the part complete from the job's first byte: an incomplete output is
// always a prefix of the right one here too.
#include "job/job.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "platform/dos_file.h"
#include "platform/page_buffer.h"
#include "platform/threads.h"
#include "platform/transfer.h"

namespace tarnwell::job {
namespace {

// Two ranges give nearly all of the gain of three or four for less processor time: 1 GiB on
// ext4 took 0.67-0.78 x one thread's time in two ranges, 0.63-0.83 x in four, and 435 against
// 588 ms of CPU (tarnwell_split_bench), which a machine shared with other work feels.
constexpr int kMaxRanges = 2;
using platform::IoResult;

bool stop_asked(const Spec& spec) {
  return spec.stop && spec.stop();
}

// Where byte `done` of the job lies in `end`'s file, for a positioned transfer; in ranges every
// transfer is one.
enum class Order { kInOrder, kInRanges };
std::optional<off_t> offset_in(const End& end, std::uint64_t done, Order order) {
  if (!end.positioned && order == Order::kInOrder)
    return std::nullopt;
  return static_cast<off_t>(end.at + static_cast<std::int64_t>(done));
}

// Reads into `buf` at byte `done` of the job. `fill`: until `buf` is full, the input ends or a
// call fails; otherwise what one call gives, as a pipe gives it.
IoResult read_chunk(const Spec& spec, std::span<std::uint8_t> buf, std::uint64_t done, bool fill,
                    Order order) {
  if (spec.input.refused != 0)
    return {0, spec.input.refused};
  return platform::read_into(spec.sys, spec.input.fd, buf, offset_in(spec.input, done, order), fill,
                             {[&spec] { return stop_asked(spec); }, {}});
}

// Writes all of `data` at byte `done` of the job.
IoResult write_chunk(const Spec& spec, std::span<const std::uint8_t> data, std::uint64_t done,
                     Order order) {
  if (spec.output.refused != 0)
    return {0, spec.output.refused};
  return platform::write_from(spec.sys, spec.output.fd, data, offset_in(spec.output, done, order),
                              {[&spec] { return stop_asked(spec); }, spec.output.wait});
}

// Of a read that gave `got` of `wanted` bytes, what is passed on: all of a full read, else its
// whole granules.
std::size_t usable_part(const Spec& spec, const IoResult& got, std::size_t wanted) {
  return got.bytes == wanted ? got.bytes : got.bytes / spec.granule * spec.granule;
}

std::optional<std::uint64_t> exact_length(const Spec& spec) {
  return spec.length.exact ? spec.length.bytes : std::nullopt;
}

// The largest chunk that is a whole number of granules.
std::size_t chunk_of(const Spec& spec) {
  return std::max(kChunkBytes / spec.granule, std::size_t{1}) * spec.granule;
}

// The size of the chunk at byte `done` of a job of exactly `total` bytes: whole granules while
// there are any, then the rest on its own.
std::size_t next_chunk(const Spec& spec, std::uint64_t done, std::uint64_t total) {
  const std::uint64_t whole = total / spec.granule * spec.granule;
  if (done < whole)
    return static_cast<std::size_t>(std::min<std::uint64_t>(chunk_of(spec), whole - done));
  return static_cast<std::size_t>(total - done);
}

std::size_t buffer_size(const Spec& spec) {
  const auto exact = exact_length(spec);
  if (!exact)
    return chunk_of(spec);
  return static_cast<std::size_t>(std::max<std::uint64_t>(
      std::min<std::uint64_t>(chunk_of(spec), *exact), std::min<std::uint64_t>(*exact, 1)));
}

Result failed(Side side, int err, std::uint64_t reached, std::uint64_t complete) {
  Result r;
  r.ending = Ending::kFailed;
  r.side = side;
  r.err = err;
  r.reached = reached;
  r.complete = complete;
  return r;
}

Result stopped(std::uint64_t complete) {
  Result r;
  r.ending = Ending::kStopped;
  r.complete = complete;
  return r;
}

// Writes `data` at byte `written` of the output; the result of a failure or a stop there, if any.
std::optional<Result> put_out(const Spec& spec, std::span<const std::uint8_t> data,
                              std::uint64_t& written) {
  const IoResult put = write_chunk(spec, data, written, Order::kInOrder);
  written += put.bytes;
  if (put.stopped)
    return stopped(written);
  if (put.err != 0)
    return failed(Side::kOutput, put.err, written, written);
  return std::nullopt;
}

// The part of a job that one run of the chunk loop goes through: all of it in order, or one
// range. The input's bytes taken and the output's written are one count but for a Rewrite,
// which may write more or fewer than it is given; in ranges they start at the range's first.
struct Stretch {
  std::uint64_t taken = 0;
  std::optional<std::uint64_t> end;  // unknown: the input's end
  std::uint64_t written = 0;
};

// How a run of the chunk loop ended before its stretch's end.
struct Cut {
  Ending ending = Ending::kStopped;
  Side side = Side::kInput;
  int err = 0;
  std::uint64_t reached = 0;  // kFailed: the byte the failing side's call reached
};

// The chunk loop, the one place the job's bytes are read, transformed and written: chunk by
// chunk on `buffer`, each read, transformed at its own stream offset and written, until the
// stretch is done, a call fails or `stopping` says so. A read that ends early still passes on
// its whole granules.
std::optional<Cut> chunk_loop(const Spec& spec, Stretch& s, Order order,
                              std::span<std::uint8_t> buffer,
                              const std::function<bool()>& stopping) {
  cipher::CipherState state = cipher::state_at(spec.ks, spec.from + s.taken);
  const bool own_transform = spec.transform && order == Order::kInOrder;
  std::vector<std::uint8_t> rewritten;
  while (!s.end || s.taken < *s.end) {
    if (stopping())
      return Cut{};
    const std::size_t wanted = s.end ? next_chunk(spec, s.taken, *s.end) : buffer.size();
    const auto chunk = buffer.first(wanted);
    const IoResult got = read_chunk(spec, chunk, s.taken, s.end.has_value(), order);
    if (got.stopped)
      return Cut{};
    if (!s.end && got.bytes == 0 && got.err == 0)
      break;  // the input ended
    const bool short_read = got.err != 0 || (s.end && got.bytes < wanted);
    const std::size_t usable = short_read ? usable_part(spec, got, wanted) : got.bytes;
    if (usable > 0) {
      const auto part = chunk.first(usable);
      if (own_transform)
        spec.transform(part, spec.from + s.taken);
      else
        cipher::transform(spec.ks, state, part, part);
      std::span<const std::uint8_t> out = part;
      if (spec.rewrite != nullptr) {
        rewritten.clear();
        spec.rewrite->convert(part, rewritten);
        out = rewritten;
      }
      const IoResult put = write_chunk(spec, out, s.written, order);
      s.written += put.bytes;
      if (put.stopped)
        return Cut{};
      if (put.err != 0)
        return Cut{Ending::kFailed, Side::kOutput, put.err, s.written};
      if (spec.progress)
        spec.progress(usable);
    }
    if (short_read)
      return Cut{Ending::kFailed, Side::kInput, got.err, s.taken + got.bytes};
    s.taken += usable;
  }
  return std::nullopt;
}

// The job in order, on the caller's thread, with what a Rewrite held back written at the end.
Result run_in_order(const Spec& spec) {
  const platform::PageBuffer buffer(buffer_size(spec));
  Stretch s{0, exact_length(spec), 0};
  if (const auto cut =
          chunk_loop(spec, s, Order::kInOrder, buffer.span(), [&spec] { return stop_asked(spec); }))
    return cut->ending == Ending::kStopped ? stopped(s.written)
                                           : failed(cut->side, cut->err, cut->reached, s.written);
  if (spec.rewrite != nullptr) {
    std::vector<std::uint8_t> rewritten;
    spec.rewrite->finish(rewritten);
    if (auto ended = put_out(spec, rewritten, s.written))
      return *ended;
  }
  Result r;
  r.complete = s.written;
  return r;
}

// ---------------------------------------------------------------------------------------------
// In ranges.

// One thread's part of the job: [begin, end), complete up to `done`.
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t done = 0;
};

// Why a range stopped early.
struct RangeFailure {
  int err = 0;
  Side side = Side::kInput;
  std::uint64_t reached = 0;
};

// What the ranges share while they run.
struct Ranges {
  Ranges(const Spec& spec, std::vector<Range> ranges) : spec(spec), ranges(std::move(ranges)) {}

  const Spec& spec;
  std::vector<Range> ranges;
  std::atomic<bool> failing{false};
  std::mutex mutex;
  std::optional<RangeFailure> first_failure;

  void fail(const RangeFailure& failure) {
    {
      std::lock_guard lock(mutex);
      if (!first_failure)
        first_failure = failure;
    }
    failing.store(true, std::memory_order_relaxed);
  }
  bool stopping() const { return failing.load(std::memory_order_relaxed) || stop_asked(spec); }
};

// The ranges of a job of `total` bytes: `count` of them, or fewer when it has fewer chunks,
// each starting on a chunk.
std::vector<Range> split_into(std::uint64_t total, int count) {
  const std::uint64_t chunks = (total + kChunkBytes - 1) / kChunkBytes;
  const std::uint64_t n = std::max<std::uint64_t>(1, std::min<std::uint64_t>(count, chunks));
  std::vector<Range> ranges;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t begin = chunks * i / n * kChunkBytes;
    const std::uint64_t end = i == n - 1 ? total : chunks * (i + 1) / n * kChunkBytes;
    ranges.push_back({begin, end, begin});
  }
  return ranges;
}

// One range through the chunk loop, until it is done, it fails, or the job stops (another
// range's failure stops it too).
void run_range(Ranges& shared, Range& range) noexcept {
  const Spec& spec = shared.spec;
  try {
    const platform::PageBuffer buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, range.end - range.begin)));
    Stretch s{range.begin, range.end, range.begin};
    const auto cut = chunk_loop(spec, s, Order::kInRanges, buffer.span(),
                                [&shared] { return shared.stopping(); });
    range.done = s.written;
    if (cut && cut->ending == Ending::kFailed)
      shared.fail({cut->err, cut->side, cut->reached});
  } catch (const std::bad_alloc&) {
    shared.fail({ENOMEM, Side::kInput, range.done});
  }
}

// The bytes complete from the job's first: every range up to the first one that is not done,
// and what that one did.
std::uint64_t complete_prefix(const std::vector<Range>& ranges) {
  for (const Range& range : ranges) {
    if (range.done < range.end)
      return range.done;
  }
  return ranges.back().end;
}

Result run_in_ranges(const Spec& spec, std::uint64_t total, int count) {
  Ranges shared(spec, split_into(total, count));
  platform::for_each_item(static_cast<unsigned>(shared.ranges.size()), shared.ranges.size(),
                          [&](unsigned, std::size_t i) { run_range(shared, shared.ranges[i]); });
  const std::uint64_t complete = complete_prefix(shared.ranges);
  if (complete < total) {
    // A failing cut leaves bytes past the prefix; the result says the output is incomplete
    // either way.
    spec.sys.ftruncate(spec.output.fd, static_cast<off_t>(spec.output.at + complete));
  }
  Result r = shared.first_failure ? failed(shared.first_failure->side, shared.first_failure->err,
                                           shared.first_failure->reached, complete)
             : complete < total   ? stopped(complete)
                                  : Result{};
  r.complete = complete;
  r.in_ranges = true;
  return r;
}

// Both ends regular files, and not one file.
bool two_regular_files(const Spec& spec) {
  struct stat in {};
  struct stat out {};
  return spec.sys.fstat(spec.input.fd, &in) == 0 && spec.sys.fstat(spec.output.fd, &out) == 0 &&
         S_ISREG(in.st_mode) && S_ISREG(out.st_mode) &&
         (in.st_dev != out.st_dev || in.st_ino != out.st_ino);
}

bool goes_in_ranges(const Spec& spec, bool reserved) {
  return reserved && spec.rewrite == nullptr && spec.length.bytes &&
         *spec.length.bytes >= static_cast<std::uint64_t>(spec.split.min_length) &&
         ranges_for(spec.split) > 1 && two_regular_files(spec);
}

// Room on the disk for the output's known length, taken before the first write and given back
// past the output's end unless the job completes. Outputs shorter than a chunk are not
// reserved: they take their blocks in one write anyway, and the reservation's journal work would
// only slow a small job's start.
class Reservation {
 public:
  explicit Reservation(const Spec& spec)
      : spec_(spec),
        length_(spec.length.bytes ? spec.output.at + static_cast<std::int64_t>(*spec.length.bytes)
                                  : 0),
        made_(spec.reserve && spec.length.bytes && *spec.length.bytes >= kChunkBytes &&
              platform::reserve_space(spec.sys, spec.output.fd, length_)) {}
  ~Reservation() {
    if (made_ && !kept_)
      platform::release_space_past_end(spec_.sys, spec_.output.fd, length_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

  bool made() const { return made_; }
  void keep() { kept_ = true; }

 private:
  const Spec& spec_;
  std::int64_t length_;
  bool made_;
  bool kept_ = false;
};

}  // namespace

int ranges_for(const RangeSplit& split) {
  if (split.ranges > 0)
    return split.ranges;
  return std::clamp(static_cast<int>(platform::processors()), 1, kMaxRanges);
}

Result run(const Spec& spec) {
  Reservation room(spec);
  Result result;
  try {
    result = goes_in_ranges(spec, room.made())
                 ? run_in_ranges(spec, *spec.length.bytes, ranges_for(spec.split))
                 : run_in_order(spec);
  } catch (const std::bad_alloc&) {
    result = failed(Side::kInput, ENOMEM, 0, 0);
  }
  if (result.ending == Ending::kDone)
    room.keep();
  return result;
}

}  // namespace tarnwell::job
