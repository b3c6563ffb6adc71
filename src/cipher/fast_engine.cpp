// The stream transform as the program runs it. Each pointer walks its row of the laid-out table
// one position per byte, so the keystream of a run of bytes is the exclusive-or of three
// contiguous slices, and the byte loop becomes a loop over whole vectors. The result is that of
// transform_reference, byte for byte and pointer for pointer.
#include "cipher/fast_engine.h"

#include <cstring>

// Each build works in vectors of its registers' width: 16 bytes for the baseline (SSE2 on x86-64,
// or what the target has elsewhere), 32 for AVX2, 64 for AVX-512 (built for the whole x86-64-v4
// level, which lets the compiler use full-width registers and three-way XOR). A vector wider than
// the registers would make the compiler go through the stack.
#if defined(__GNUC__)
#define TARNWELL_VECTORS 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#define TARNWELL_X86_UNITS 1
#endif

namespace tarnwell::cipher {
namespace detail {
namespace {

// Runs from this length on align their stores.
constexpr std::size_t kAlignedRun = 64 << 10;

// Positions within the rows, 0-based: offset o stands for pointer o + 1.
struct RowOffsets {
  int o1, o2, o3;
};

// out = in ^ a ^ b ^ c over n bytes. `in` and `out` may be the same buffer: each vector is loaded
// whole before it is stored.
template <std::size_t Width>
[[gnu::always_inline]] inline void xor_slices(const std::uint8_t* in, std::uint8_t* out,
                                              std::size_t n, const std::uint8_t* a,
                                              const std::uint8_t* b, const std::uint8_t* c) {
  std::size_t i = 0;
#ifdef TARNWELL_VECTORS
  using Lane = std::uint8_t __attribute__((vector_size(Width)));
  for (; i + sizeof(Lane) <= n; i += sizeof(Lane)) {
    Lane x, ka, kb, kc;
    std::memcpy(&x, in + i, sizeof x);
    std::memcpy(&ka, a + i, sizeof ka);
    std::memcpy(&kb, b + i, sizeof kb);
    std::memcpy(&kc, c + i, sizeof kc);
    x ^= ka ^ kb ^ kc;
    std::memcpy(out + i, &x, sizeof x);
  }
#endif
  for (; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(in[i] ^ a[i] ^ b[i] ^ c[i]);
}

// The whole run, in spans of at most kStreamSpan bytes, each read from the rows at the current
// offsets; the offsets advance by each span's length modulo their periods. Built once for each
// vector unit, each build inlining this with its vector width.
template <std::size_t Width>
[[gnu::always_inline]] inline void runs(const StreamTables& tables, RowOffsets& at,
                                        const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  // In a long run the first span ends where `out` is aligned to the vector width, so that no
  // later store straddles two cache lines: that costs much on the way to memory. A short run
  // stays in the cache, where it costs less than the byte loop of the first span would.
  const auto misalignment = reinterpret_cast<std::uintptr_t>(out) % Width;
  std::size_t first = misalignment == 0 || n < kAlignedRun ? kStreamSpan : Width - misalignment;
  while (n > 0) {
    const std::size_t span = n < first ? n : first;
    first = kStreamSpan;
    xor_slices<Width>(in, out, span, tables.row1.data() + at.o1, tables.row2.data() + at.o2,
                      tables.row3.data() + at.o3);
    const int step = static_cast<int>(span);
    at.o1 = (at.o1 + step) % kPeriod1;
    at.o2 = (at.o2 + step) % kPeriod2;
    at.o3 = (at.o3 + step) % kPeriod3;
    in += span;
    out += span;
    n -= span;
  }
}

void runs_baseline(const StreamTables& tables, RowOffsets& at, const std::uint8_t* in,
                   std::uint8_t* out, std::size_t n) {
  runs<16>(tables, at, in, out, n);
}

#ifdef TARNWELL_X86_UNITS
[[gnu::target("avx2")]] void runs_avx2(const StreamTables& tables, RowOffsets& at,
                                       const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  runs<32>(tables, at, in, out, n);
}

[[gnu::target("arch=x86-64-v4")]] void runs_avx512(const StreamTables& tables, RowOffsets& at,
                                                   const std::uint8_t* in, std::uint8_t* out,
                                                   std::size_t n) {
  runs<64>(tables, at, in, out, n);
}
#endif

void runs_on(VectorUnit unit, const StreamTables& tables, RowOffsets& at, const std::uint8_t* in,
             std::uint8_t* out, std::size_t n) {
  switch (unit) {
#ifdef TARNWELL_X86_UNITS
    case VectorUnit::kAvx2:
      return runs_avx2(tables, at, in, out, n);
    case VectorUnit::kAvx512:
      return runs_avx512(tables, at, in, out, n);
#endif
    default:
      return runs_baseline(tables, at, in, out, n);
  }
}

template <std::size_t N>
void lay_out_row(const std::array<std::uint8_t, 257>& rndtab, int period,
                 std::array<std::uint8_t, N>& row) {
  std::memcpy(row.data(), &rndtab[1], static_cast<std::size_t>(period));
  // Each copy doubles what is there, from the row's own start.
  for (std::size_t have = static_cast<std::size_t>(period); have < N;) {
    const std::size_t take = have < N - have ? have : N - have;
    std::memcpy(row.data() + have, row.data(), take);
    have += take;
  }
}

// The rows are derived from entries 1-251 together, and row 3 opens with exactly those entries.
bool in_step(const StreamTables& tables, const std::array<std::uint8_t, 257>& rndtab) {
  return std::memcmp(tables.row3.data(), &rndtab[1], kPeriod3) == 0;
}

bool pointers_in_range(const CipherState& cs) {
  for (std::size_t n = 0; n < cs.ptr.size(); ++n) {
    if (cs.ptr[n] < 1 || cs.ptr[n] > kPeriods[n])
      return false;
  }
  return true;
}

void transform_with(VectorUnit unit, const StreamTables& tables, CipherState& cs,
                    const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  RowOffsets at{cs.ptr[0] - 1, cs.ptr[1] - 1, cs.ptr[2] - 1};
  runs_on(unit, tables, at, in, out, n);
  cs.ptr[0] = at.o1 + 1;
  cs.ptr[1] = at.o2 + 1;
  cs.ptr[2] = at.o3 + 1;
}

}  // namespace

bool unit_available(VectorUnit unit) {
  switch (unit) {
    case VectorUnit::kBaseline:
      return true;
#ifdef TARNWELL_X86_UNITS
    case VectorUnit::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case VectorUnit::kAvx512:  // the x86-64-v4 level
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl");
#endif
    default:
      return false;
  }
}

VectorUnit best_unit() {
  for (VectorUnit unit : {VectorUnit::kAvx512, VectorUnit::kAvx2}) {
    if (unit_available(unit))
      return unit;
  }
  return VectorUnit::kBaseline;
}

VectorUnit unit_for(VectorUnit best, std::size_t length) {
  return best == VectorUnit::kAvx512 && length >= kLargeCall ? VectorUnit::kAvx2 : best;
}

void transform_on(VectorUnit unit, const KeySchedule& ks, CipherState& cs,
                  std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  restart_if_set(ks, cs);
  // A pointer outside its range (0 in the initial state, before any keyword) reads its entry once
  // and goes on from 1: the byte loop takes those first bytes.
  std::size_t done = 0;
  while (done < in.size() && !pointers_in_range(cs)) {
    transform_reference(ks, cs, in.subspan(done, 1), out.subspan(done, 1));
    ++done;
  }
  if (done == in.size())
    return;

  const std::uint8_t* rest_in = in.data() + done;
  std::uint8_t* rest_out = out.data() + done;
  const std::size_t rest = in.size() - done;
  if (in_step(ks.tables, ks.rndtab)) {
    transform_with(unit, ks.tables, cs, rest_in, rest_out, rest);
  } else {
    // A table filled without its rows (or changed since): lay them out for this call only.
    StreamTables tables;
    lay_out_tables(ks.rndtab, tables);
    transform_with(unit, tables, cs, rest_in, rest_out, rest);
  }
}

}  // namespace detail

void lay_out_tables(const std::array<std::uint8_t, 257>& rndtab, StreamTables& tables) {
  detail::lay_out_row(rndtab, kPeriod1, tables.row1);
  detail::lay_out_row(rndtab, kPeriod2, tables.row2);
  detail::lay_out_row(rndtab, kPeriod3, tables.row3);
}

void transform(const KeySchedule& ks, CipherState& cs, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out) {
  // The processor does not change while the program runs: asked once, as a resolver of the
  // dynamic linker would.
  static const detail::VectorUnit best = detail::best_unit();
  detail::transform_on(detail::unit_for(best, in.size()), ks, cs, in, out);
}

}  // namespace tarnwell::cipher
