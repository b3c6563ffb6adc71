// A file's bytes through the transform, from one file to another, on the file named in
// TARNWELL_BENCH_FILE (bench/run.sh makes it, 1 GiB, and reads it into the page cache first).
// The plain loop of read, transform in place, write in 1 MiB chunks is the floor a file job can
// reach with one thread; without the transform it is what dd bs=1M does.
//
// Each iteration writes a new output file, as dd and the program do. Before it, with the clock
// stopped, everything dirty is written back, so no iteration pays for the writeback of another,
// and then the last output is removed, so its pages are free and warm for the next one (on a
// virtual machine, pages long free can cost a fault in the host at their first touch).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cipher/cipher.h"

namespace tarnwell::cipher {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// The input named by the environment, and the name of an output beside it.
struct Files {
  explicit Files(benchmark::State& state) {
    const char* name = std::getenv("TARNWELL_BENCH_FILE");
    if (name == nullptr) {
      state.SkipWithError("TARNWELL_BENCH_FILE names no input file (bench/run.sh sets it)");
      return;
    }
    out_name = std::string(name) + ".loop";
    in = ::open(name, O_RDONLY);
    if (in < 0)
      state.SkipWithError("cannot open the input");
  }
  ~Files() {
    if (in >= 0)
      ::close(in);
    if (!out_name.empty())
      ::unlink(out_name.c_str());
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  int in = -1;
  std::string out_name;
};

// Copies the input to a new output in chunks, transformed when `ks` is given; the bytes copied,
// or -1 when an open, read or write fails.
std::int64_t copy_in_chunks(const Files& files, const KeySchedule* ks) {
  const int out = ::open(files.out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0)
    return -1;
  std::vector<std::uint8_t> buf(kChunk);
  CipherState cs{1};
  std::int64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(files.in, buf.data(), kChunk);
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

template <bool Transform>
void BM_ChunkLoop(benchmark::State& state) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  Files files(state);
  if (files.in < 0)
    return;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::sync();
    ::unlink(files.out_name.c_str());
    ::lseek(files.in, 0, SEEK_SET);
    state.ResumeTiming();
    const std::int64_t n = copy_in_chunks(files, Transform ? &ks : nullptr);
    if (n < 0) {
      state.SkipWithError("open, read or write failed");
      break;
    }
    bytes += n;
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_ChunkLoop<false>)
    ->Name("BM_CopyLoop1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ChunkLoop<true>)
    ->Name("BM_TransformLoop1MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tarnwell::cipher
