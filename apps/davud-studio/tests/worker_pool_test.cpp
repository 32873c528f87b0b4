#include "davud/studio/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

namespace worker_pool_test {

using davud_studio::WorkerPool;

std::size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Once the pool is started, work handed to it from a thread of its own
// (as a bounce does) wakes the workers already there and starts none: a
// thread that cannot start when the memory has run out ends the process.
TEST(WorkerPool, StartsEveryWorkerSoLaterWorkStartsNoThread) {
  const WorkerPool pool;
  EXPECT_EQ(pool.started(), pool.concurrency());
  if (pool.concurrency() < 2) GTEST_SKIP() << "one processor: the pool has no workers";
  // Spare workers were started, and the limit raised for them is back.
  EXPECT_EQ(pool.spare_started(), std::min<std::size_t>(4 * pool.concurrency(), 256));
  EXPECT_EQ(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism), pool.concurrency());
  const std::size_t before = thread_count();

  std::size_t during = 0;
  std::thread caller([&] {
    // Every thread of the pool busy at once, each task holding its thread.
    std::atomic<std::size_t> busy{0};
    const std::size_t wanted = pool.concurrency();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    tbb::parallel_for(
        std::size_t{0}, wanted, std::size_t{1},
        [&](std::size_t) {
          busy.fetch_add(1);
          while (busy.load() < wanted && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        },
        tbb::simple_partitioner());
    during = thread_count();
  });
  caller.join();
  // The caller itself is the one thread more.
  EXPECT_EQ(during, before + 1);
}

}  // namespace worker_pool_test
