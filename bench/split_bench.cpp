// The batch file job on one thread and split into 2, 3 or 4 ranges, on files of several sizes:
// where splitting starts to pay (the job's threshold) and how many ranges to take.
//
//   tarnwell_split_bench FOLDER [ROUNDS] [MIB...]
//
// For each size (default 4 8 16 32 64 128 256 MiB) an input of random bytes is made in FOLDER;
// then, round after round, the job runs once with each range count in turn, each run on a new
// output (written back and removed before it starts, as bench/run.sh does for every tool).
// Printed per size: each count's median time and the median of the rounds' ratios to one
// thread, which stands up best to a round slowed by the rest of the machine, and below it each
// count's median CPU time (user and system, all threads).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cipher/core.h"
#include "console/console.h"
#include "files/files.h"
#include "platform/system_clock.h"
#include "support/headless_device.h"

namespace {

using namespace tarnwell;

constexpr int kCounts[] = {1, 2, 3, 4};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool make_input(const std::string& path, std::int64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return false;
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> chunk(1 << 17);  // 1 MiB
  for (std::int64_t done = 0; done < bytes;) {
    for (auto& word : chunk)
      word = random();
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(bytes - done, 1 << 20));
    if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::int64_t>(n);
  }
  ::fsync(fd);
  return ::close(fd) == 0;
}

// CPU seconds of this process so far, user and system, all threads.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One batch job from `in` to a new `out` with `ranges` ranges; seconds, or -1 on a failure.
// The CPU seconds it took go to `cpu`.
double timed_job(const cipher::KeySchedule& ks, const std::string& in, const std::string& out,
                 int ranges, double& cpu) {
  ::sync();
  ::unlink(out.c_str());
  testing::HeadlessDevice device;
  console::Console con(device);
  platform::SystemClock clock;
  cipher::CipherState cs;
  files::Timer timer;
  files::OpenFiles open_files;
  std::string filein = in, fileout = out;
  files::FileJob job{con, clock, ks, cs, timer, open_files, filein, fileout, {1, ranges}};
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  try {
    files::process_files_batch(job);
  } catch (...) {
    return -1;
  }
  const auto end = std::chrono::steady_clock::now();
  cpu = cpu_seconds() - cpu_start;
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [ROUNDS] [MIB...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<std::int64_t> sizes;
  for (int i = 3; i < argc; ++i)
    sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty())
    sizes = {4, 8, 16, 32, 64, 128, 256};
  const cipher::KeySchedule ks = cipher::schedule_for("A1B2C3D4");
  const std::string in = folder + "/SPLIT.IN", out = folder + "/SPLIT.OUT";

  std::printf("%-8s", "MiB");
  for (const int count : kCounts)
    std::printf("  %d range%s (ms, /1)", count, count == 1 ? " " : "s");
  std::printf("\n");
  for (const std::int64_t mib : sizes) {
    if (!make_input(in, mib << 20)) {
      std::fprintf(stderr, "cannot write %s\n", in.c_str());
      return 1;
    }
    std::vector<std::vector<double>> times(std::size(kCounts)), cpus(std::size(kCounts));
    double cpu = 0;
    timed_job(ks, in, out, 1, cpu);  // warm-up
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t c = 0; c < std::size(kCounts); ++c) {
        const double t = timed_job(ks, in, out, kCounts[c], cpu);
        if (t < 0) {
          std::fprintf(stderr, "the job failed\n");
          return 1;
        }
        times[c].push_back(t);
        cpus[c].push_back(cpu);
      }
    }
    std::printf("%-8lld", static_cast<long long>(mib));
    for (std::size_t c = 0; c < std::size(kCounts); ++c) {
      std::vector<double> ratios;
      for (int r = 0; r < rounds; ++r)
        ratios.push_back(times[c][r] / times[0][r]);
      std::printf("  %8.1f %5.2f      ", median(times[c]) * 1e3, median(ratios));
    }
    std::printf("\n%-8s", "  CPU ms");
    for (std::size_t c = 0; c < std::size(kCounts); ++c)
      std::printf("  %8.1f            ", median(cpus[c]) * 1e3);
    std::printf("\n");
    std::fflush(stdout);
  }
  ::unlink(in.c_str());
  ::unlink(out.c_str());
  return 0;
}
