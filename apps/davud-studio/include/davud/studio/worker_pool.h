#pragma once
// The threads of the process-wide data-parallel pool, all started at once.
// The pool otherwise starts a worker thread the first time it has work for
// one, and a worker that cannot start one (no memory left for its stack,
// typically while a plug-in has used the memory up) ends the whole process:
// the failure is thrown on the worker, where nothing can catch it. Started
// while memory is plentiful, the workers only sleep and wake from then on.

#include <cstddef>

#include <tbb/task_arena.h>

namespace davud_studio {

class WorkerPool {
 public:
  // Starts every worker the pool may use, and spare ones, and waits (a few
  // seconds at most) until each has run a task. Keep it for as long as the pool is used: its
  // arena keeps the started workers alive.
  WorkerPool();
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads that took part in the start, the calling thread included.
  std::size_t started() const noexcept { return started_; }
  // The threads, the calling one included, that took part in starting the
  // spare workers.
  std::size_t spare_started() const noexcept { return spare_started_; }
  // The threads the pool runs a task on at most.
  std::size_t concurrency() const noexcept { return concurrency_; }

 private:
  tbb::task_arena arena_;
  std::size_t concurrency_ = 1;
  std::size_t started_ = 1;
  std::size_t spare_started_ = 1;
};

}  // namespace davud_studio
