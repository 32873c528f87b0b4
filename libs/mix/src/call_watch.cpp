#include "davud/mix/call_watch.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace davud_mix::call_watch {

struct CallWatch::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> call;  // the call handed over, until the thread takes it
  bool handed = false;
  bool done = false;
  bool stop = false;
  std::exception_ptr failure;
};

namespace {

void serve(const std::shared_ptr<CallWatch::Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  while (true) {
    shared->changed.wait(lock, [&] { return shared->handed || shared->stop; });
    if (shared->stop) return;
    std::function<void()> call = std::exchange(shared->call, {});
    shared->handed = false;
    lock.unlock();
    std::exception_ptr failure;
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    shared->failure = failure;
    shared->done = true;
    shared->changed.notify_all();
  }
}

}  // namespace

CallWatch::~CallWatch() {
  if (!thread_.joinable()) return;
  if (stuck_) {
    // Still inside the plug-in: the thread keeps what it shares and is left to it.
    thread_.detach();
    return;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
  thread_.join();
}

bool CallWatch::run(std::function<void()> call, double seconds) {
  if (stuck_) return false;
  if (!thread_.joinable()) {
    shared_ = std::make_shared<Shared>();
    thread_ = std::thread([shared = shared_] { serve(shared); });
  }
  std::unique_lock lock(shared_->mutex);
  shared_->call = std::move(call);
  shared_->handed = true;
  shared_->done = false;
  shared_->changed.notify_all();
  const auto limit = std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.0);
  if (!shared_->changed.wait_for(lock, limit, [&] { return shared_->done; })) {
    stuck_ = true;
    return false;
  }
  if (auto failure = std::exchange(shared_->failure, nullptr)) std::rethrow_exception(failure);
  return true;
}

}  // namespace davud_mix::call_watch
