// Work on threads: every item done once whoever runs it, workers named within their count, and
// a watcher that can end the handing out.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarnwell::platform {
namespace {

TEST(ForEachItem, EveryItemOnceOnWorkersWithinTheirCount) {
  for (const bool watched : {false, true}) {
    for (const unsigned workers : {1u, 2u, 7u}) {
      for (const std::size_t items :
           {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
        std::vector<std::atomic<int>> done(items);
        std::atomic<bool> worker_in_range{true};
        std::function<bool()> watch;
        if (watched)
          watch = [] { return true; };
        for_each_item(
            workers, items,
            [&](unsigned worker, std::size_t i) {
              worker_in_range = worker_in_range && worker < workers;
              ++done[i];
            },
            watch);
        for (std::size_t i = 0; i < items; ++i)
          EXPECT_EQ(done[i].load(), 1) << i << " of " << items << " on " << workers;
        EXPECT_TRUE(worker_in_range.load());
      }
    }
  }
}

TEST(ForEachItem, AWatcherThatSaysNoHandsOutNoMore) {
  std::atomic<int> done{0};
  std::atomic<bool> release{false};
  int watched = 0;
  // The items wait until the watcher has said no once; only those taken before can be done.
  for_each_item(
      2, 1000,
      [&](unsigned, std::size_t) {
        while (!release.load())
          std::this_thread::yield();
        ++done;
      },
      [&] {
        if (++watched > 1)
          release = true;
        return false;
      },
      std::chrono::milliseconds(1));
  EXPECT_LE(done.load(), 2) << "one item taken by each worker before the answer, no more";
}

TEST(Processors, AtLeastOneAndNoMoreThanTheMachineHas) {
  EXPECT_GE(processors(), 1u);
  EXPECT_LE(processors(), std::max(std::thread::hardware_concurrency(), 1u));
  EXPECT_EQ(workers_for(5), 5u);
  EXPECT_EQ(workers_for(0), processors());
}

}  // namespace
}  // namespace tarnwell::platform
