// Work split over threads, with the calling thread left free to report progress and to notice a
// request to stop.
#include <atomic>

#include "platform/threads.h"
#include "recover/internal.h"

namespace tarnwell::recover::detail {

bool run_parallel(unsigned threads, int items, const std::function<void(unsigned, int)>& job,
                  const std::function<void(double)>& progress, const std::atomic<bool>* cancel,
                  std::atomic<bool>& stop) {
  std::atomic<int> done{0};
  const auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
  platform::for_each_item(
      platform::workers_for(threads), static_cast<std::size_t>(std::max(items, 0)),
      [&](unsigned worker, std::size_t item) {
        if (stop.load())
          return;
        job(worker, static_cast<int>(item));
        ++done;
      },
      [&] {
        if (cancelled())
          stop = true;
        if (progress && items > 0)
          progress(static_cast<double>(done.load()) / items);
        return !stop.load();
      });
  return !cancelled();
}

}  // namespace tarnwell::recover::detail
