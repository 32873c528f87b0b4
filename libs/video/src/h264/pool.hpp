#pragma once
// A fixed set of named threads that start submitted jobs in submission order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace davud_video::h264::pool {

// How much lower than the thread that made it a pool thread runs (nice steps).
inline constexpr int kNiceAbove = 5;

class ThreadPool {
 public:
  // n threads named prefix + index, each kNiceAbove steps nicer than the
  // calling thread; `started` is false when a thread could not be made.
  ThreadPool(size_t n, const std::string& prefix);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  bool started() const { return started_; }
  void submit(std::function<void()> job);

 private:
  void worker(size_t index, std::string name);

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool started_ = true;
  std::vector<std::thread> threads_;
};

}  // namespace davud_video::h264::pool
