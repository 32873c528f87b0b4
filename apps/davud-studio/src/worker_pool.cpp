#include "davud/studio/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

namespace davud_studio {

namespace {

// How many more workers than the pool runs at once are started. The pool
// wakes one worker for each thread that arenas ask for, but it hears
// those requests from several threads at once and may add a rise before
// the fall that came first: for a moment it counts more wanted than can
// run, and wakes, or else starts, a worker for each. Started ones to
// spare keep such a moment from ever starting a thread.
constexpr int kSpareFactor = 4;
// The pool never starts more workers than this, whatever it is asked.
constexpr int kPoolThreadsAtMost = 256;

// Holds one task on each of `wanted` threads at the same time, so that no
// thread can take two and every one of them has to run; a thread that
// does not come (the machine is very busy) is not waited for long.
// Returns the threads that came.
std::size_t hold_every_thread(tbb::task_arena& arena, std::size_t wanted) {
  std::atomic<std::size_t> arrived{0};
  std::atomic<std::size_t> at_release{0};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  arena.execute([&] {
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
  return std::min(at_release.load(), wanted);
}

}  // namespace

WorkerPool::WorkerPool() : arena_(std::max(1, tbb::info::default_concurrency())) {
  arena_.initialize();
  concurrency_ = static_cast<std::size_t>(std::max(1, arena_.max_concurrency()));
  if (concurrency_ < 2) return;
  // The spare workers are started in an arena of their own, with the limit
  // raised for the start only; they sleep with the rest from then on.
  const int spare = std::min(kSpareFactor * static_cast<int>(concurrency_),
                             kPoolThreadsAtMost);
  {
    const tbb::global_control raised(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(spare));
    tbb::task_arena wide(spare);
    spare_started_ = hold_every_thread(wide, static_cast<std::size_t>(spare));
  }
  started_ = hold_every_thread(arena_, concurrency_);
}

WorkerPool::~WorkerPool() = default;

}  // namespace davud_studio
