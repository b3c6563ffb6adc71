// Work split over threads, with the calling thread left free to report progress and to notice a
// request to stop.
#include <atomic>
#include <chrono>

#include "platform/threads.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {
namespace {

constexpr auto kWatchEvery = std::chrono::milliseconds(40);

// One worker: the calling thread runs the items itself and watches between them, which costs
// no thread.
void run_here(int items, const std::function<void(unsigned, int)>& job,
              const std::function<bool()>& watch) {
  auto next = std::chrono::steady_clock::now() + kWatchEvery;
  for (int i = 0; i < items; ++i) {
    job(0, i);
    if (const auto now = std::chrono::steady_clock::now(); now >= next) {
      next = now + kWatchEvery;
      if (!watch())
        return;
    }
  }
}

}  // namespace

bool run_parallel(unsigned threads, int items, const std::function<void(unsigned, int)>& job,
                  const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                  std::atomic<bool>& stop) {
  std::atomic<int> done{0};
  const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
  const auto run = [&](unsigned worker, int item) {
    if (stop.load() || cancelled())
      return;
    job(worker, item);
    ++done;
  };
  const auto watch = [&] {
    if (cancelled())
      stop = true;
    if (progress && items > 0)
      progress(static_cast<double>(done.load()) / items);
    return !stop.load();
  };
  const unsigned workers = platform::workers_for(threads);
  if (workers == 1) {
    run_here(items, run, watch);
  } else {
    platform::for_each_item(
        workers, static_cast<std::size_t>(std::max(items, 0)),
        [&](unsigned worker, std::size_t item) { run(worker, static_cast<int>(item)); }, watch,
        kWatchEvery);
  }
  return !cancelled();
}

}  // namespace tarnwell::recover::detail
