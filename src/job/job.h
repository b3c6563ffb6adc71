// One file job, drawn nowhere: the bytes of one descriptor through the stream transform into
// another, a chunk at a time on a page-aligned buffer, from any offset of the stream; in order
// on the caller's thread, or for a large regular file in a few contiguous ranges on threads of
// their own. A stop asked for between chunks, or while a transfer waits, ends the job at a
// chunk's end. Nothing here throws for a file's failure, prints, or knows error numbers or
// numbered lines: the result says how the job ended, and each road that runs one (the DOS
// road, the command line for scripts, the keyword search's --write) tells it in its own words.
//
// Depends on the platform core (its system-call seam, transfers, threads and page buffers) and
// the cipher core alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cipher/core.h"
#include "platform/sys.h"

namespace tarnwell::job {

// The bytes read, transformed and written at a time.
inline constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// One side of a job: a descriptor the caller opened and keeps.
struct End {
  End() = default;
  End(int fd, bool positioned, std::int64_t at = 0) : fd(fd), positioned(positioned), at(at) {}

  int fd = -1;
  // In order, a positioned end is read or written with pread/pwrite from file offset `at` on,
  // its descriptor's position neither used nor moved; any other in sequence (read/write) from
  // wherever its descriptor stands. In ranges (two regular files) both ends are read and written
  // positioned from `at` on, so there `at` must be where the job's first byte is.
  bool positioned = false;
  std::int64_t at = 0;
  // Nonzero: the descriptor was opened without this direction (an output the system would open
  // read-only only); every transfer fails with this errno.
  int refused = 0;
  // For an output that does not block (a pipe opened so): called, a moment apart, while it
  // takes nothing. It may show that the job waits, and may throw to end it.
  std::function<void()> wait;
};

// How many bytes a job does.
struct Length {
  // Known ahead: the reservation's size, and what ranges split. Unknown for a pipe or a device.
  std::optional<std::uint64_t> bytes;
  // With `bytes` known: the input must give exactly that many; one that ends sooner fails the
  // job (err 0 on the input side) and any bytes after them are left. Otherwise the job runs
  // until the input ends, whatever it was expected to give.
  bool exact = false;
};

// When a job goes in ranges: a known length of at least `min_length`, two different regular
// files, the output's space reserved, and more than one range.
struct RangeSplit {
  // Below this the threads' start and a second writer's work in the page cache cost more than
  // they save (tarnwell_split_bench: 8 MiB was slower in ranges, 32 MiB faster).
  static constexpr std::int64_t kMinLength = std::int64_t{32} << 20;
  std::int64_t min_length = kMinLength;
  int ranges = 0;  // 0: as suits this machine's processors; 1: never in ranges
};

// The number of ranges `split` gives on this machine: 1 means in order on one thread.
int ranges_for(const RangeSplit& split);

enum class Ending { kDone, kStopped, kFailed };
enum class Side { kInput, kOutput };

struct Result {
  Ending ending = Ending::kDone;
  // kFailed: the errno, and which side's call gave it. On the input side, err 0 means the input
  // ended before the exact length (it shrank while the job ran).
  int err = 0;
  Side side = Side::kInput;
  // kFailed: how far into the job the failing side got (the bytes the read or write reached).
  std::uint64_t reached = 0;
  // The bytes of the output, from the job's first, that hold their transform (rewritten, with a
  // Rewrite); nothing after them does. In ranges the output is cut to this length when the job
  // does not complete.
  std::uint64_t complete = 0;
  bool in_ranges = false;
};

// The transform of one chunk: bytes `offset`, `offset` + 1, ... of the stream.
using Transform = std::function<void(std::span<std::uint8_t> chunk, std::uint64_t offset)>;

// What a job writes in place of the transform's bytes when its result is converted on the way
// out (the command line's --dos-text). The output's length then differs from the input's: such a
// job runs in order, to the input's end, and its result counts the bytes written.
class Rewrite {
 public:
  virtual ~Rewrite() = default;
  // Appends to `out` what `chunk` (the next bytes of the result) gives; bytes whose meaning
  // the next chunk decides may be held back.
  virtual void convert(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& out) = 0;
  // Appends what is held back once the input has ended.
  virtual void finish(std::vector<std::uint8_t>& out) = 0;
};

struct Spec {
  Spec(platform::Sys& sys, const cipher::KeySchedule& ks, End input, End output)
      : sys(sys), ks(ks), input(std::move(input)), output(std::move(output)) {}

  platform::Sys& sys;
  const cipher::KeySchedule& ks;
  End input;
  End output;
  std::uint64_t from = 0;  // the stream offset of the job's first byte
  Length length{};
  // On a read that gives fewer bytes than asked, only whole granules of it are passed on before
  // the failure is reported (512: a whole number of blocks). A chunk is a whole number of them,
  // and with an exact length the last part short of a granule is a chunk of its own.
  std::size_t granule = 1;
  // Reserve the output's space for the known length before the first write. A refusal changes
  // nothing; a job that does not complete gives back what was reserved past the output's end.
  bool reserve = false;
  RangeSplit split{};
  // Asked before each chunk and when a transfer waiting on a pipe or a terminal is interrupted:
  // true ends the job there (kStopped). Called from the range threads too.
  std::function<bool()> stop;
  // After each chunk written, the input's bytes it holds; from the range threads at once.
  std::function<void(std::uint64_t bytes)> progress;
  // In order, the transform of each chunk; empty: the cipher's. A caller's own (the DOS road's
  // engine calls, timed) must give the cipher's bytes: in ranges each chunk is transformed at
  // its own offset by the cipher, on the range's thread.
  Transform transform;
  // Null: the transform's bytes are written as they are.
  Rewrite* rewrite = nullptr;
};

// Runs the job; never throws for a file's failure (std::bad_alloc for a buffer counts as one,
// ENOMEM). What End::wait throws passes through.
Result run(const Spec& spec);

}  // namespace tarnwell::job
