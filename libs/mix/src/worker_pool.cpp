#include "davud/mix/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <tbb/info.h>
#include <tbb/parallel_for.h>

namespace davud_mix::threads {

WorkerPool::WorkerPool() : arena_(std::max(1, tbb::info::default_concurrency())) {
  arena_.initialize();
  concurrency_ = static_cast<std::size_t>(std::max(1, arena_.max_concurrency()));
  // One task for each thread, each held until every thread holds one, so
  // that no thread can take two and every worker has to start. A worker
  // that does not come (the machine is very busy) is not waited for long.
  std::atomic<std::size_t> arrived{0};
  std::atomic<std::size_t> at_release{0};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const std::size_t wanted = concurrency_;
  arena_.execute([&] {
    tbb::parallel_for(
        std::size_t{0}, wanted, std::size_t{1},
        [&](std::size_t) {
          arrived.fetch_add(1, std::memory_order_acq_rel);
          while (arrived.load(std::memory_order_acquire) < wanted && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::yield();
          }
          std::size_t none = 0;
          at_release.compare_exchange_strong(none, arrived.load(std::memory_order_acquire));
        },
        tbb::simple_partitioner());
  });
  started_ = std::min(at_release.load(), wanted);
}

WorkerPool::~WorkerPool() = default;

}  // namespace davud_mix::threads
