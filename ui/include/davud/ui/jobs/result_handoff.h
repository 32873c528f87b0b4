#pragma once
// One result handed from a worker thread to the UI thread, which polls for it
// each frame and also learns when the worker ended without one; and the
// detached, named worker thread that makes it.

#include <functional>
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

// Runs `body` on a detached thread named `name` (15 characters at most, as the
// system shows them); false when no thread could start.
bool start_detached(const char* name, std::function<void()> body);

// The worker's end: hands what `make` returns to `handoff`, then closes it with
// or without a result (a throw in `make` leaves it without one).
template <class Result, class Make>
void hand_off(ResultHandoff<Result>& handoff, Make make) noexcept {
  try {
    handoff.send(make());
  } catch (...) {
    // The receiving side learns from the close that no result comes.
  }
  handoff.close();
}

}  // namespace davud_ui::jobs
