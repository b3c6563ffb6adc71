// A file's bytes through the transform, from one file to another, on the file named in
// TARNWELL_BENCH_FILE (bench/run.sh makes it, 1 GiB, and reads it into the page cache first):
// the program's batch file job, and beside it the plain loop of read, transform in place, write
// in 1 MiB chunks (the floor a file job can reach with one thread) and the same loop without the
// transform (what dd bs=1M does).
//
// Each run writes a new output file, as dd and the program do. Before it, with the clock stopped,
// everything dirty is written back, so no run pays for the writeback of another, and then the
// last output (of any of these benchmarks: they share its name) is removed, so its pages are
// free and still warm for the next run: on a virtual machine whose host takes back free memory,
// pages long free cost a fault in the host at their first touch. Each benchmark reports the
// median of several runs; bench/run.sh removes the last output.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cipher/core.h"
#include "console/console.h"
#include "files/files.h"
#include "platform/system_clock.h"
#include "support/headless_device.h"

namespace tarnwell::cipher {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// The input named by the environment, and the name of an output beside it.
struct BenchFiles {
  explicit BenchFiles(benchmark::State& state) {
    const char* name = std::getenv("TARNWELL_BENCH_FILE");
    if (name == nullptr) {
      state.SkipWithError("TARNWELL_BENCH_FILE names no input file (bench/run.sh sets it)");
      return;
    }
    out_name = std::string(name) + ".out";
    in = ::open(name, O_RDONLY);
    if (in < 0)
      state.SkipWithError("cannot open the input");
  }
  ~BenchFiles() {
    if (in >= 0)
      ::close(in);
  }
  BenchFiles(const BenchFiles&) = delete;
  BenchFiles& operator=(const BenchFiles&) = delete;

  int in = -1;
  std::string out_name;
};

// Copies the input to a new output in chunks, transformed when `ks` is given; the bytes copied,
// or -1 when an open, read or write fails.
std::int64_t copy_in_chunks(const BenchFiles& bench, const KeySchedule* ks) {
  const int out = ::open(bench.out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0)
    return -1;
  std::vector<std::uint8_t> buf(kChunk);
  CipherState cs{1};
  std::int64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(bench.in, buf.data(), kChunk);
    if (got <= 0) {
      if (got < 0)
        total = -1;
      break;
    }
    const auto chunk = std::span(buf).first(static_cast<std::size_t>(got));
    if (ks != nullptr)
      transform(*ks, cs, chunk, chunk);
    if (::write(out, chunk.data(), chunk.size()) != got) {
      total = -1;
      break;
    }
    total += got;
  }
  if (::close(out) != 0)
    total = -1;
  return total;
}

// The same with reading and transforming on a second thread while this one writes: chunks go
// round a ring of buffers, each filled (read and transformed) over there and written here, in
// order. What a file job gains by overlapping its engine work and reads with its writes.
std::int64_t copy_overlapped(const BenchFiles& bench, const KeySchedule& ks) {
  const int out = ::open(bench.out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0)
    return -1;
  constexpr std::size_t kRing = 3;
  struct Slot {
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(kChunk);
    ssize_t got = 0;  // bytes read; 0 at the end, -1 on a failure
    bool full = false;
  };
  std::array<Slot, kRing> ring;
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;  // the writer failed: the reader gives up

  std::thread reader([&] {
    CipherState cs{1};
    for (std::size_t k = 0;; ++k) {
      Slot& slot = ring[k % kRing];
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !slot.full || stop; });
        if (stop)
          return;
      }
      const ssize_t got = ::read(bench.in, slot.buf.data(), kChunk);
      if (got > 0) {
        const auto chunk = std::span(slot.buf).first(static_cast<std::size_t>(got));
        transform(ks, cs, chunk, chunk);
      }
      {
        std::lock_guard lock(mutex);
        slot.got = got;
        slot.full = true;
      }
      changed.notify_all();
      if (got <= 0)
        return;
    }
  });

  std::int64_t total = 0;
  for (std::size_t k = 0;; ++k) {
    Slot& slot = ring[k % kRing];
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return slot.full; });
    }
    if (slot.got <= 0) {
      if (slot.got < 0)
        total = -1;
      break;
    }
    if (::write(out, slot.buf.data(), static_cast<std::size_t>(slot.got)) != slot.got) {
      total = -1;
      std::lock_guard lock(mutex);
      stop = true;
      changed.notify_all();
      break;
    }
    total += slot.got;
    {
      std::lock_guard lock(mutex);
      slot.full = false;
    }
    changed.notify_all();
  }
  reader.join();
  if (::close(out) != 0)
    total = -1;
  return total;
}

void prepare_iteration(benchmark::State& state, const BenchFiles& bench) {
  state.PauseTiming();
  ::sync();
  ::unlink(bench.out_name.c_str());
  ::lseek(bench.in, 0, SEEK_SET);
  state.ResumeTiming();
}

template <bool Transform>
void BM_ChunkLoop(benchmark::State& state) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  BenchFiles bench(state);
  if (bench.in < 0)
    return;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    prepare_iteration(state, bench);
    const std::int64_t n = copy_in_chunks(bench, Transform ? &ks : nullptr);
    if (n < 0) {
      state.SkipWithError("open, read or write failed");
      break;
    }
    bytes += n;
  }
  state.SetBytesProcessed(bytes);
}

void BM_OverlappedLoop(benchmark::State& state) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  BenchFiles bench(state);
  if (bench.in < 0)
    return;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    prepare_iteration(state, bench);
    const std::int64_t n = copy_overlapped(bench, ks);
    if (n < 0) {
      state.SkipWithError("open, read or write failed");
      break;
    }
    bytes += n;
  }
  state.SetBytesProcessed(bytes);
}

// The batch run's file job from its entry at line 3874, with a console that shows nothing and
// the system clock, as the program runs it.
void BM_FileJobBatch(benchmark::State& state) {
  BenchFiles bench(state);
  if (bench.in < 0)
    return;
  const KeySchedule ks = schedule_for("A1B2C3D4");
  const std::string in_name = std::getenv("TARNWELL_BENCH_FILE");
  const std::int64_t length = ::lseek(bench.in, 0, SEEK_END);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    prepare_iteration(state, bench);
    testing::HeadlessDevice device;
    console::Console con(device);
    platform::SystemClock clock;
    CipherState cs;
    tarnwell::files::Timer timer;
    tarnwell::files::OpenFiles open_files;
    std::string filein = in_name, fileout = bench.out_name;
    tarnwell::files::FileJob job{con, clock, ks, cs, timer, open_files, filein, fileout};
    try {
      tarnwell::files::process_files_batch(job);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    } catch (...) {
      state.SkipWithError("the file job jumped away (missing or empty input?)");
      break;
    }
    bytes += length;
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_ChunkLoop<false>)
    ->Name("BM_CopyLoop1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ChunkLoop<true>)
    ->Name("BM_TransformLoop1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OverlappedLoop)
    ->Name("BM_TransformLoop1MiBOverlapped")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FileJobBatch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tarnwell::cipher
