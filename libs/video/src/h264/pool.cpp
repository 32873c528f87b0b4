#include "pool.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace davud_video::h264::pool {

namespace {

// Decoding runs beside the audio: a pool thread gives way to threads of
// normal priority when the processors are busy, so an audio thread that
// runs without real-time scheduling keeps its processor. On Linux the nice
// value belongs to the thread; it is only ever raised, never lowered.
void give_way() {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (errno != 0) return;
  const int wanted = std::min(now + kNiceAbove, 19);
  if (wanted > now) (void)::setpriority(PRIO_PROCESS, self, wanted);
}

}  // namespace

ThreadPool::ThreadPool(size_t n, const std::string& prefix) {
  try {
    for (size_t i = 0; i < n; ++i) {
      const std::string name = (prefix + std::to_string(i)).substr(0, 15);
      threads_.emplace_back(&ThreadPool::worker, this, i, name);
      // Named here as well, so the name is in place when the constructor returns.
      pthread_setname_np(threads_.back().native_handle(), name.c_str());
    }
  } catch (const std::system_error&) {
    started_ = false;
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::worker(size_t, std::string name) {
  pthread_setname_np(pthread_self(), name.c_str());
  give_way();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping with nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace davud_video::h264::pool
