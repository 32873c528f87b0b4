/*
 * Carries requests from any number of senders to one receiver through a bounded, mutex-guarded
 * queue, and brings each answer back through a future. All handles share one Shared block, whose
 * sender count and receiver flag tell either side when the other is gone. A sender never waits for
 * room, while the receiver can poll or wait with a timeout. Requests still queued when the last
 * sender leaves can be received; those queued when the receiver leaves are destroyed unanswered.
 */
#include "davud/ui/control.h"

#include <chrono>

namespace davud_ui::control {

namespace control_detail {

// The mutex guards the queue, the sender count and the receiver flag. The capacity is set before
// any handle exists and only read afterwards.
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<ControlRequest> items;
  std::size_t capacity = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace control_detail

std::pair<ControlRequest, std::future<nlohmann::json>> ControlRequest::make(std::string method,
                                                                             nlohmann::json params) {
  ControlRequest request;
  request.method_ = std::move(method);
  request.params_ = std::move(params);
  // Taken before the request is moved; the promise carries its link to the future along, so the
  // pair stays connected.
  auto future = request.reply_.get_future();
  return {std::move(request), std::move(future)};
}

void ControlRequest::reply(nlohmann::json value) {
  // A promise accepts one value and throws on a second, so later replies are dropped.
  if (answered_) return;
  answered_ = true;
  reply_.set_value(std::move(value));
}

nlohmann::json ok(nlohmann::json result) { return {{"ok", true}, {"result", std::move(result)}}; }

nlohmann::json err(std::string_view text) { return {{"error", text}, {"ok", false}}; }

ControlSender::ControlSender(std::shared_ptr<control_detail::Shared> shared) : shared_(std::move(shared)) {
  if (shared_) {
    std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
  }
}

ControlSender::ControlSender(const ControlSender& other) : ControlSender(other.shared_) {}

ControlSender& ControlSender::operator=(const ControlSender& other) {
  if (this != &other) {
    // The temporary below counts itself as a sender, and the move assignment takes over that count
    // without changing it. Its own release() finds nothing left to do.
    release();
    *this = ControlSender(other.shared_);
  }
  return *this;
}

ControlSender& ControlSender::operator=(ControlSender&& other) noexcept {
  if (this != &other) {
    release();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

ControlSender::~ControlSender() { release(); }

void ControlSender::release() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    --shared_->senders;
  }
  // Wakes a receiver in receive_for, which would otherwise sleep out its timeout after the last
  // sender left. This handle still owns the block here, so it must be reset afterwards.
  shared_->ready.notify_all();
  shared_.reset();
}

// The request is moved from only when Accepted; on Full or Closed the caller still holds it and
// may retry. With capacity 2 and two requests waiting, the third gets Full.
SendResult ControlSender::try_send(ControlRequest& request) {
  if (!shared_) return SendResult::Closed;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->receiver_alive) return SendResult::Closed;
    if (shared_->items.size() >= shared_->capacity) return SendResult::Full;
    shared_->items.push_back(std::move(request));
  }
  shared_->ready.notify_one();
  return SendResult::Accepted;
}

ControlReceiver::ControlReceiver(std::shared_ptr<control_detail::Shared> shared) : shared_(std::move(shared)) {}

ControlReceiver& ControlReceiver::operator=(ControlReceiver&& other) noexcept {
  if (this != &other) {
    release();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

ControlReceiver::~ControlReceiver() { release(); }

void ControlReceiver::release() {
  if (!shared_) return;
  // Declared outside the lock so the requests die after the mutex is free. Each unanswered one
  // then fails its future with a broken promise instead of leaving the caller waiting.
  std::deque<ControlRequest> dropped;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->receiver_alive = false;
    dropped.swap(shared_->items);
  }
  shared_.reset();
  // `dropped` closes the reply paths of requests nobody will answer.
}

std::optional<ControlRequest> ControlReceiver::try_receive() {
  if (!shared_) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  if (shared_->items.empty()) return std::nullopt;
  ControlRequest request = std::move(shared_->items.front());
  shared_->items.pop_front();
  return request;
}

// Returns early when a request arrives or no sender is left. An empty result can mean either a
// timeout or the end; finished() tells them apart.
std::optional<ControlRequest> ControlReceiver::receive_for(int timeout_ms) {
  if (!shared_) return std::nullopt;
  std::unique_lock lock(shared_->mutex);
  shared_->ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return !shared_->items.empty() || shared_->senders == 0; });
  if (shared_->items.empty()) return std::nullopt;
  ControlRequest request = std::move(shared_->items.front());
  shared_->items.pop_front();
  return request;
}

bool ControlReceiver::finished() const {
  if (!shared_) return true;
  std::lock_guard lock(shared_->mutex);
  return shared_->senders == 0 && shared_->items.empty();
}

std::pair<ControlSender, ControlReceiver> make_queue(std::size_t capacity) {
  auto shared = std::make_shared<control_detail::Shared>();
  shared->capacity = capacity;
  return {ControlSender(shared), ControlReceiver(shared)};
}

}  // namespace davud_ui::control
