// The stream transform against memcpy of the same buffer, in one run: 64 KiB stays in the cache,
// 256 MiB goes through memory. Throughput is reported as bytes per second of input.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "cipher/core.h"
#include "cipher/fast_engine.h"

namespace tarnwell::cipher {
namespace {

constexpr std::int64_t kInCache = 64 << 10;
constexpr std::int64_t kInMemory = 256 << 20;

// Input and output buffers, every page touched before the clock runs.
struct Buffers {
  explicit Buffers(std::size_t n) : in(n), out(n, 0) {
    std::mt19937 gen(1);
    for (auto& b : in)
      b = static_cast<std::uint8_t>(gen());
  }
  std::vector<std::uint8_t> in, out;
};

void report_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  Buffers buf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(buf.out.data(), buf.in.data(), buf.in.size());
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  report_bytes(state);
}

// The whole buffer in one call, from a restart: in to out, or in place.
template <auto Transform, bool InPlace>
void BM_Engine(benchmark::State& state) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  Buffers buf(static_cast<std::size_t>(state.range(0)));
  CipherState cs{1};
  for (auto _ : state) {
    if constexpr (InPlace) {
      Transform(ks, cs, buf.in, buf.in);
    } else {
      Transform(ks, cs, buf.in, buf.out);
    }
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  report_bytes(state);
}

// The fast transform on one vector unit, whole buffer, in to out.
template <detail::VectorUnit Unit>
void BM_FastOn(benchmark::State& state) {
  if (!detail::unit_available(Unit)) {
    state.SkipWithError("this machine lacks the unit");
    return;
  }
  const KeySchedule ks = schedule_for("A1B2C3D4");
  Buffers buf(static_cast<std::size_t>(state.range(0)));
  CipherState cs{1};
  for (auto _ : state) {
    detail::transform_on(Unit, ks, cs, buf.in, buf.out);
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  report_bytes(state);
}

// The buffer handed over in blocks of range(1) bytes, one call each, as a file job does.
void BM_FastInBlocks(benchmark::State& state) {
  const KeySchedule ks = schedule_for("A1B2C3D4");
  Buffers buf(static_cast<std::size_t>(state.range(0)));
  const auto block = static_cast<std::size_t>(state.range(1));
  CipherState cs{1};
  for (auto _ : state) {
    for (std::size_t pos = 0; pos < buf.in.size(); pos += block) {
      const std::size_t n = std::min(block, buf.in.size() - pos);
      transform(ks, cs, std::span(buf.in).subspan(pos, n), std::span(buf.out).subspan(pos, n));
    }
    benchmark::DoNotOptimize(buf.out.data());
    benchmark::ClobberMemory();
  }
  report_bytes(state);
}

BENCHMARK(BM_Memcpy)->Arg(kInCache)->Arg(kInMemory);
BENCHMARK(BM_Engine<transform_reference, false>)
    ->Name("BM_Reference")
    ->Arg(kInCache)
    ->Arg(kInMemory);
BENCHMARK(BM_Engine<transform, false>)->Name("BM_Fast")->Arg(kInCache)->Arg(kInMemory);
BENCHMARK(BM_Engine<transform, true>)->Name("BM_FastInPlace")->Arg(kInCache)->Arg(kInMemory);
// Each vector unit from the cache to memory: in + out of 4 MiB stay in the last-level cache,
// 16 MiB and more do not.
void unit_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t n : {kInCache, std::int64_t{4} << 20, std::int64_t{16} << 20, kInMemory}) {
    b->Arg(n);
  }
}
BENCHMARK(BM_FastOn<detail::VectorUnit::kBaseline>)->Name("BM_FastOnBaseline")->Apply(unit_sizes);
BENCHMARK(BM_FastOn<detail::VectorUnit::kAvx2>)->Name("BM_FastOnAvx2")->Apply(unit_sizes);
BENCHMARK(BM_FastOn<detail::VectorUnit::kAvx512>)->Name("BM_FastOnAvx512")->Apply(unit_sizes);
BENCHMARK(BM_FastInBlocks)->Args({kInCache, 512})->Args({kInCache, 4096});

}  // namespace
}  // namespace tarnwell::cipher
