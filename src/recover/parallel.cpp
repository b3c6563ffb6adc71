// Work split over threads, with the calling thread left free to report progress and to notice a
// request to stop.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "recover/internal.h"

namespace tarnwell::recover::detail {

unsigned thread_count(unsigned asked) {
  if (asked > 0)
    return asked;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

bool run_parallel(unsigned threads, int items, const std::function<void(unsigned, int)>& job,
                  const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                  std::atomic<bool>& stop) {
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex lock;
  std::condition_variable finished;
  const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };

  const unsigned workers = std::max(1u, std::min<unsigned>(threads, items > 0 ? items : 1));
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      for (int item = next++; item < items && !stop.load(); item = next++) {
        job(w, item);
        if (++done == items) {
          std::lock_guard<std::mutex> guard(lock);
          finished.notify_all();
        }
      }
    });
  }
  {
    std::unique_lock<std::mutex> guard(lock);
    // Woken at the end, or every 40 ms to report and to look at the cancel flag.
    while (done.load() < items && !stop.load()) {
      finished.wait_for(guard, std::chrono::milliseconds(40));
      if (cancelled())
        stop = true;
      if (progress && items > 0)
        progress(static_cast<double>(done.load()) / items);
    }
  }
  for (std::thread& t : pool)
    t.join();
  return !cancelled();
}

}  // namespace tarnwell::recover::detail
