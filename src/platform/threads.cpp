#include "platform/threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwell::platform {
namespace {

// What the workers of one for_each_item share.
struct Shared {
  Shared(const std::function<void(unsigned, std::size_t)>& item, std::size_t items)
      : item(item), items(items) {}

  const std::function<void(unsigned, std::size_t)>& item;
  const std::size_t items;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<unsigned> running{0};
  std::mutex mutex;
  std::condition_variable finished;

  // Takes items until there are none left or no more may be handed out.
  void work(unsigned worker) {
    for (std::size_t i; !stop.load(std::memory_order_relaxed) && (i = next++) < items;)
      item(worker, i);
  }
  void worker_done() {
    std::lock_guard lock(mutex);
    if (--running == 0)
      finished.notify_all();
  }
};

// Starts up to `count` threads running `body(worker)` for workers first, first + 1, ...; stops
// at the first thread the system refuses. The threads join when the vector goes.
std::vector<std::jthread> start_threads(unsigned first, unsigned count, Shared& shared) {
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (unsigned w = first; w < first + count; ++w) {
    ++shared.running;
    try {
      threads.emplace_back([&shared, w] {
        shared.work(w);
        shared.worker_done();
      });
    } catch (const std::system_error&) {
      --shared.running;
      break;
    }
  }
  return threads;
}

void watch_until_done(Shared& shared, const std::function<bool()>& watch,
                      std::chrono::milliseconds every) {
  std::unique_lock lock(shared.mutex);
  while (shared.running.load() > 0) {
    shared.finished.wait_for(lock, every);
    lock.unlock();
    if (!watch())
      shared.stop = true;
    lock.lock();
  }
}

}  // namespace

unsigned processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned workers_for(unsigned asked) {
  return asked != 0 ? asked : processors();
}

void for_each_item(unsigned workers, std::size_t items,
                   const std::function<void(unsigned, std::size_t)>& item,
                   const std::function<bool()>& watch, std::chrono::milliseconds every) {
  if (items == 0)
    return;
  Shared shared(item, items);
  const auto wanted =
      static_cast<unsigned>(std::clamp<std::size_t>(items, 1, std::max(workers, 1u)));
  if (!watch) {
    std::vector<std::jthread> others = start_threads(1, wanted - 1, shared);
    shared.work(0);
    return;  // the others join here
  }
  std::vector<std::jthread> threads = start_threads(0, wanted, shared);
  if (threads.empty()) {
    for (std::size_t i; (i = shared.next++) < items && watch();)
      item(0, i);
    return;
  }
  watch_until_done(shared, watch, every);
}

}  // namespace tarnwell::platform
