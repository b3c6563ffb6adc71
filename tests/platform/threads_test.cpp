// Work on threads: every item done once whoever runs it, workers named within their count, a
// watcher that can end the handing out, and the work done on fewer threads when none can start.
#include "platform/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// In a child process whose user may run no more processes (threads count), as under a process
// limit: every item is still done once, on the calling thread, with and without a watcher. As
// root the child first becomes nobody, whom the limit binds.
TEST(ForEachItem, ThreadsThatCannotStartLeaveTheWorkToTheCaller) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(77);
    const rlimit none{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0)
      ::_exit(77);
    int failures = 0;
    for (const bool watched : {false, true}) {
      std::vector<int> done(50, 0);  // one thread alone touches it
      std::function<bool()> watch;
      if (watched)
        watch = [] { return true; };
      for_each_item(
          8, done.size(), [&](unsigned, std::size_t i) { ++done[i]; }, watch);
      for (const int times : done)
        failures += times == 1 ? 0 : 1;
    }
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no user whom a process limit binds";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "an item was not done once";
}

TEST(Processors, AtLeastOneAndNoMoreThanTheMachineHas) {
  EXPECT_GE(processors(), 1u);
  EXPECT_LE(processors(), std::max(std::thread::hardware_concurrency(), 1u));
  EXPECT_EQ(workers_for(5), 5u);
  EXPECT_EQ(workers_for(0), processors());
}

}  // namespace
}  // namespace tarnwell::platform
