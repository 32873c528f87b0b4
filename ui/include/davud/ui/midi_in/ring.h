#pragma once
// A bounded queue of fixed capacity that many threads push into and one
// thread takes out of, without locks or allocation on either side.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace davud_ui::midi_in {

template <class T>
class Ring {
public:
  explicit Ring(std::size_t capacity) : capacity_(capacity), cells_(std::make_unique<Cell[]>(capacity)) {
    for (std::size_t i = 0; i < capacity_; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // False when full: the value is dropped.
  bool push(const T& value) noexcept {
    std::size_t pos = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % capacity_];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.value = value;
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;
      } else {
        pos = head_.load(std::memory_order_relaxed);
      }
    }
  }

  // One consumer only.
  std::optional<T> pop() noexcept {
    Cell& cell = cells_[tail_ % capacity_];
    if (cell.sequence.load(std::memory_order_acquire) != tail_ + 1) return std::nullopt;
    T value = std::move(cell.value);
    cell.sequence.store(tail_ + capacity_, std::memory_order_release);
    ++tail_;
    return value;
  }

  std::size_t capacity() const noexcept { return capacity_; }

private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    T value{};
  };
  std::size_t capacity_;
  std::unique_ptr<Cell[]> cells_;
  std::atomic<std::size_t> head_{0};
  std::size_t tail_ = 0;
};

}  // namespace davud_ui::midi_in
