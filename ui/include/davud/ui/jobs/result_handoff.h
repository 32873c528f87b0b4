#pragma once
// One result handed from a worker thread to the UI thread, which polls for it
// each frame and also learns when the worker ended without one.

#include <mutex>
#include <optional>
#include <utility>

namespace davud_ui::jobs {

template <class Result>
class ResultHandoff {
 public:
  // Kept only while the receiving side has not closed.
  void send(Result result) {
    std::lock_guard lock(mutex_);
    if (!closed_) result_ = std::move(result);
  }
  // Marks the sending side gone (the thread ended).
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Nothing yet; the result; or, when the sender is gone without one, none inside a present optional.
  std::optional<std::optional<Result>> poll() {
    std::lock_guard lock(mutex_);
    if (result_) {
      std::optional<Result> taken = std::move(result_);
      result_.reset();
      return taken;
    }
    if (closed_) return std::optional<Result>{};
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::optional<Result> result_;
  bool closed_ = false;
};

}  // namespace davud_ui::jobs
