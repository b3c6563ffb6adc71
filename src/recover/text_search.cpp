// The search by the file's own statistics, for text of any kind long enough to show them. Each
// keystream byte is the XOR of three table entries whose pointers repeat every 239, 241 and 251
// bytes, so the XOR of the cipher text at n, n + 239, n + 241 and n + 480 holds the first two
// pointers' entries twice each: they cancel, and what remains is the XOR of four plain bytes and
// of four entries of the third pointer alone. That pointer and the seed are 65,536 choices; for
// the right one the remaining bytes are as uneven as four bytes of text XORed (bit 7 of ASCII
// stays clear, a Cyrillic code page's letters keep bits 7 and 6 equal, UTF-16's zeros cancel),
// for any other they are even. The unevenness is counted as pairs of equal bytes, of the XOR and
// of the XOR of neighbours (text whose bytes above 127 come in runs: UTF-8, a mixed page). Then
// the same for the second pointer (the plain bytes XORed in pairs, 241 choices) and the first
// (the plain bytes themselves, 239), and the best few schedules go to the check of the whole
// file, with their near twins, which decipher all but a few bytes alike.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/threads.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

constexpr int kSpan = cipher::kPeriod1 + cipher::kPeriod2;  // 480: n + 239 + 241
// Positions counted for each choice: enough for a clear count in a few kilobytes of text, few
// enough that the 65,536 choices of the first stage stay quick.
constexpr std::size_t kMaxPositions = 4096;
// How many of each stage's best choices go on to the next.
constexpr std::size_t kThirdPointers = 24, kSecondPointers = 3, kFirstPointers = 2;
// Near twins of each result, by how far their seed's place lies from its place.
constexpr int kTwinReach = 4;

// The unevenness of the bytes a[n] ^ b[n]: pairs of equal bytes, and pairs of equal XORs of
// neighbours.
struct Unevenness {
  double bytes = 0;
  double neighbours = 0;
};

Unevenness unevenness(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::uint32_t single[256] = {}, pair[256] = {};
  std::uint64_t same = 0, same_pair = 0;
  std::uint8_t before = a[0] ^ b[0];
  same += single[before]++;
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint8_t v = a[i] ^ b[i];
    same += single[v]++;
    same_pair += pair[v ^ before]++;
    before = v;
  }
  return {static_cast<double>(same), static_cast<double>(same_pair)};
}

// Each choice's unevenness as a score: how many standard deviations above the mean of all the
// choices, the larger of the two counts.
std::vector<double> standardised(const std::vector<Unevenness>& u) {
  const auto z_of = [&](double Unevenness::*field) {
    double mean = 0, square = 0;
    for (const Unevenness& x : u)
      mean += x.*field;
    mean /= static_cast<double>(u.size());
    for (const Unevenness& x : u)
      square += (x.*field - mean) * (x.*field - mean);
    const double sd = std::sqrt(square / static_cast<double>(u.size()));
    std::vector<double> z(u.size());
    for (std::size_t i = 0; i < u.size(); ++i)
      z[i] = sd > 0 ? (u[i].*field - mean) / sd : 0;
    return z;
  };
  std::vector<double> z = z_of(&Unevenness::bytes);
  const std::vector<double> zn = z_of(&Unevenness::neighbours);
  for (std::size_t i = 0; i < z.size(); ++i)
    z[i] = std::max(z[i], zn[i]);
  return z;
}

// The indices of the `k` best scores, best first.
std::vector<std::size_t> best_of(const std::vector<double>& score, std::size_t k) {
  std::vector<std::size_t> order(score.size());
  std::iota(order.begin(), order.end(), 0);
  k = std::min(k, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(),
                    [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
  order.resize(k);
  return order;
}

// The table of the seed at place `sigma`: entry p (1-256) is table[p].
std::array<std::uint8_t, 257> table_at(int sigma) {
  std::array<std::uint8_t, 257> t{};
  for (int p = 1; p <= 256; ++p)
    t[p] = cycle().at(sigma + p);
  return t;
}

// What pointer `period` adds at positions 0, 1, ... of a stream that starts at loop pointer 1,
// XORed with what it adds `shifts` later, for each shift; long enough for any start 1-period
// and `positions` positions. The stream of loop pointer L starts at index L - 1.
std::vector<std::uint8_t> pointer_stream(const std::array<std::uint8_t, 257>& t, int period,
                                         std::initializer_list<int> shifts, std::size_t positions) {
  std::vector<std::uint8_t> s(static_cast<std::size_t>(period) + positions);
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint8_t v = 0;
    for (int shift : shifts)
      v ^= t[(i + static_cast<std::size_t>(shift)) % static_cast<std::size_t>(period) + 1];
    s[i] = v;
  }
  return s;
}

struct ThirdPointer {
  int sigma = 0;
  int loop = 1;
};

class StatisticSearch {
 public:
  StatisticSearch(std::span<const std::uint8_t> cipher, const ScanControl& control)
      : cipher_(cipher),
        control_(control),
        positions_(std::min(cipher.size() - kSpan, kMaxPositions)) {}

  std::vector<Schedule> run(bool& cancelled) {
    const std::vector<ThirdPointer> thirds = third_pointers(cancelled);
    std::vector<Schedule> found;
    if (cancelled)
      return found;
    // Each choice of the first stage on a worker of its own, with progress reported meanwhile.
    std::vector<std::vector<Schedule>> each(thirds.size());
    std::atomic<bool> stop{false};
    cancelled = !run_parallel(
        platform::workers_for(control_.threads), static_cast<int>(thirds.size()),
        [&](unsigned, int i) { first_two_pointers(thirds[i], each[i]); }, control_.progress,
        control_.cancel, stop);
    for (const auto& part : each)
      found.insert(found.end(), part.begin(), part.end());
    return with_twins(found);
  }

 private:
  // Stage one: the seed and the third pointer, on the XOR of four cipher bytes.
  std::vector<ThirdPointer> third_pointers(bool& cancelled) {
    constexpr int kP3 = cipher::kPeriod3;
    std::vector<std::uint8_t> four(positions_);
    for (std::size_t n = 0; n < positions_; ++n)
      four[n] = cipher_[n] ^ cipher_[n + cipher::kPeriod1] ^ cipher_[n + cipher::kPeriod2] ^
                cipher_[n + kSpan];
    std::vector<Unevenness> u(256 * kP3);
    std::atomic<bool> stop{false};
    const bool finished = run_parallel(
        platform::workers_for(control_.threads), 256,
        [&](unsigned, int sigma) {
          const auto stream = pointer_stream(
              table_at(sigma), kP3, {0, cipher::kPeriod1, cipher::kPeriod2, kSpan}, positions_);
          for (int loop = 0; loop < kP3; ++loop)
            u[sigma * kP3 + loop] = unevenness(four.data(), stream.data() + loop, positions_);
        },
        control_.progress, control_.cancel, stop);
    cancelled = !finished;
    const std::vector<double> z = standardised(u);
    // Near twins score alike; the best of each family of them is enough here.
    std::vector<ThirdPointer> best;
    std::vector<bool> family(256, false);
    for (std::size_t i : best_of(z, kThirdPointers * 16)) {
      const ThirdPointer t{static_cast<int>(i / kP3), static_cast<int>(i % kP3) + 1};
      const auto f = static_cast<std::size_t>((t.sigma + t.loop) & 255);
      if (family[f])
        continue;
      family[f] = true;
      best.push_back(t);
      if (best.size() == kThirdPointers)
        break;
    }
    return best;
  }

  // Stages two and three for one choice of the first.
  void first_two_pointers(const ThirdPointer& third, std::vector<Schedule>& found) const {
    const auto t = table_at(third.sigma);
    const std::size_t n = positions_ + cipher::kPeriod1;
    const auto p3 = pointer_stream(t, cipher::kPeriod3, {0}, n);
    std::vector<std::uint8_t> rest(n);  // the plain bytes XOR the first two pointers
    for (std::size_t i = 0; i < n; ++i)
      rest[i] = cipher_[i] ^ p3[i + static_cast<std::size_t>(third.loop) - 1];
    std::vector<std::uint8_t> pairs(positions_);
    for (std::size_t i = 0; i < positions_; ++i)
      pairs[i] = rest[i] ^ rest[i + cipher::kPeriod1];
    const auto p2_pairs = pointer_stream(t, cipher::kPeriod2, {0, cipher::kPeriod1}, positions_);
    const auto p2 = pointer_stream(t, cipher::kPeriod2, {0}, positions_);
    const auto p1 = pointer_stream(t, cipher::kPeriod1, {0}, positions_);
    for (int l2 : best_loops(pairs, p2_pairs, cipher::kPeriod2, kSecondPointers)) {
      std::vector<std::uint8_t> first(positions_);  // the plain bytes XOR the first pointer
      for (std::size_t i = 0; i < positions_; ++i)
        first[i] = rest[i] ^ p2[i + static_cast<std::size_t>(l2) - 1];
      for (int l1 : best_loops(first, p1, cipher::kPeriod1, kFirstPointers))
        found.push_back(Schedule{cycle().value[third.sigma], l1, l2, third.loop});
    }
  }

  // The loop pointers whose stream makes `bytes` most uneven, best first.
  std::vector<int> best_loops(const std::vector<std::uint8_t>& bytes,
                              const std::vector<std::uint8_t>& stream, int period,
                              std::size_t k) const {
    std::vector<Unevenness> u(static_cast<std::size_t>(period));
    for (int loop = 0; loop < period; ++loop)
      u[loop] = unevenness(bytes.data(), stream.data() + loop, positions_);
    std::vector<int> loops;
    for (std::size_t i : best_of(standardised(u), k))
      loops.push_back(static_cast<int>(i) + 1);
    return loops;
  }

  // The first stage cannot tell near twins apart well; the check of the whole file can.
  static std::vector<Schedule> with_twins(const std::vector<Schedule>& found) {
    return near_twins(found, kTwinReach);
  }

  std::span<const std::uint8_t> cipher_;
  const ScanControl& control_;
  std::size_t positions_;
};

}  // namespace

std::vector<Schedule> near_twins(std::span<const Schedule> schedules, int reach) {
  std::vector<Schedule> all;
  for (const Schedule& s : schedules) {
    const int sigma = cycle().place[s.seed];
    for (int d = -reach; d <= reach; ++d) {
      const Schedule twin{cycle().value[(sigma + d) & 255], s.ptr1 - d, s.ptr2 - d, s.ptr3 - d};
      if (std::min({twin.ptr1, twin.ptr2, twin.ptr3}) >= 1 && twin.ptr1 <= cipher::kPeriod1 &&
          twin.ptr2 <= cipher::kPeriod2 && twin.ptr3 <= cipher::kPeriod3)
        all.push_back(twin);
    }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

std::vector<Schedule> scan_statistics(std::span<const std::uint8_t> cipher,
                                      const ScanControl& control, bool& cancelled) {
  cancelled = false;
  if (cipher.size() < kStatisticBytes)
    return {};
  return StatisticSearch(cipher, control).run(cancelled);
}

}  // namespace tarnwell::recover::detail
