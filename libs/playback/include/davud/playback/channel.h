#pragma once
// The channels between the UI thread and the audio side. Neither end ever
// blocks. A send to a receiver that is gone fails and leaves the value with
// the sender; a receiver whose senders are all gone reads what is left.
//
// - Unbounded: many senders (the Player, LiveLinks), one receiver (the render
//   state). Receiving never allocates.
// - Bounded: one sender, one receiver, a fixed number of places; neither end
//   allocates, so the audio side may send on it.

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwritercircularbuffer.h>

namespace davud_playback::channel {

namespace detail {

template <class Queue>
struct State {
  template <class... Args>
  explicit State(Args&&... args) : queue(std::forward<Args>(args)...) {}
  Queue queue;
  std::atomic<std::size_t> senders{1};
  std::atomic<bool> receiver{true};
};

}  // namespace detail

template <class T, class Queue>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::State<Queue>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) state_->senders.fetch_add(1);
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_) state_->senders.fetch_sub(1);
  }

  // False (and `value` untouched) when the receiver is gone or no place is free.
  bool send(T& value) {
    if (!state_ || !state_->receiver.load(std::memory_order_acquire)) return false;
    if constexpr (requires(Queue& queue, T&& item) { queue.enqueue(std::move(item)); }) {
      return state_->queue.enqueue(std::move(value));  // may allocate: UI-side senders only
    } else {
      return state_->queue.try_enqueue(std::move(value));
    }
  }
  bool send(T&& value) { return send(value); }
  bool connected() const { return state_ && state_->receiver.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<detail::State<Queue>> state_;
};

template <class T, class Queue>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::State<Queue>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  bool try_recv(T& out) { return state_ && state_->queue.try_dequeue(out); }
  // Nothing is waiting, as far as a look without taking can tell (a value
  // being sent right now may show only on the next look).
  bool looks_empty() const { return !state_ || state_->queue.size_approx() == 0; }
  // All senders are gone (what is queued can still be read).
  bool disconnected() const { return !state_ || state_->senders.load(std::memory_order_acquire) == 0; }

 private:
  void release() {
    if (state_) state_->receiver.store(false, std::memory_order_release);
  }
  std::shared_ptr<detail::State<Queue>> state_;
};

template <class T>
using UnboundedQueue = moodycamel::ConcurrentQueue<T>;
template <class T>
using BoundedQueue = moodycamel::BlockingReaderWriterCircularBuffer<T>;

template <class T>
using UnboundedSender = Sender<T, UnboundedQueue<T>>;
template <class T>
using UnboundedReceiver = Receiver<T, UnboundedQueue<T>>;
template <class T>
using BoundedSender = Sender<T, BoundedQueue<T>>;
template <class T>
using BoundedReceiver = Receiver<T, BoundedQueue<T>>;

template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded() {
  auto state = std::make_shared<detail::State<UnboundedQueue<T>>>();
  return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded(std::size_t places) {
  auto state = std::make_shared<detail::State<BoundedQueue<T>>>(places);
  return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace davud_playback::channel
