/*
 * Picks the MIDI messages the UI wants and carries them from the port threads to it without locks.
 * The filter lives in two slots: refresh fills the spare one and switches over, while a Pin keeps
 * the slot a port thread is reading from being rewritten. Messages travel through a fixed ring of
 * cells, where a sequence number in each cell tells whether it is free or filled. Several threads
 * may push at once, but drain and refresh each expect one caller at a time.
 */
#include "davud/ui/midi_in/gate.h"

#include <algorithm>
#include <thread>

namespace davud_ui::surface {

GateFilter filter_of(const Prefs& prefs, bool listening) {
  GateFilter filter;
  for (const auto& device : prefs.devices) {
    if (device.on && !device.input.empty()) filter.ports.push_back(device.input);
  }
  for (const auto& binding : prefs.bindings) filter.bindings.emplace_back(binding.port, binding.msg);
  filter.listening = listening;
  filter.mmc = prefs.mmc;
  return filter;
}

bool is_machine_control(std::span<const std::uint8_t> bytes) {
  // F0 7F, a device number, then 06 mark MIDI Machine Control. The device number is not compared,
  // so any device matches; five bytes are needed for a command to be present.
  return bytes.size() >= 5 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x06;
}

Gate::Pin::Pin(Gate& gate) noexcept {
  for (;;) {
    const auto index = gate.active_.load();
    Slot& slot = gate.slots_[index];
    slot.readers.fetch_add(1);
    // Sequentially consistent throughout: the count must be seen by a writer
    // that switched away after our reading of `active_`.
    // Still the published slot: the writer will not touch it until we leave.
    if (gate.active_.load() == index) {
      slot_ = &slot;
      return;
    }
    // The slot was switched between the reading and the count, so a writer may already be filling
    // it; let go and try again.
    slot.readers.fetch_sub(1);
  }
}

Gate::Gate() : cells_(capacity) {
  // A cell is free for position p when its sequence is p, so the first lap starts with each cell
  // at its own index.
  for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

bool Gate::keeps(const Slot& slot, std::string_view port, std::span<const std::uint8_t> bytes) noexcept {
  const GateFilter& filter = slot.filter;
  const bool own = std::find(filter.ports.begin(), filter.ports.end(), port) != filter.ports.end();
  // A switched-on device passes whole, and machine control passes from any port. The rest must be
  // something learn::of recognises and, unless listening, be bound on this very port.
  if (own || (filter.mmc && is_machine_control(bytes))) return true;
  const auto heard = learn::of(bytes);
  if (!heard) return false;
  if (filter.listening) return true;
  return std::any_of(filter.bindings.begin(), filter.bindings.end(), [&](const auto& binding) {
    return binding.second == heard->msg && binding.second.hearable() && binding.first == port;
  });
}

void Gate::push(std::string_view port, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> heard_at) noexcept {
  if (bytes.size() > max_bytes) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::size_t pos = head_.load(std::memory_order_relaxed);
  Cell* cell = nullptr;
  for (;;) {
    cell = &cells_[pos % capacity];
    const std::size_t sequence = cell->sequence.load(std::memory_order_acquire);
    // With capacity 8, position 8 uses cell 0. Its sequence is 8 once drained, giving 0 (free),
    // but 1 while still filled, giving -7 (full). A positive difference means another thread took
    // the position first.
    const auto diff = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(pos);
    if (diff == 0) {
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      dropped_.fetch_add(1, std::memory_order_relaxed);  // full until the UI drains
      return;
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
  const std::size_t port_len = std::min(port.size(), max_port);
  std::copy_n(port.data(), port_len, cell->port.data());
  cell->port_len = static_cast<std::uint16_t>(port_len);
  std::copy(bytes.begin(), bytes.end(), cell->bytes.begin());
  cell->size = static_cast<std::uint16_t>(bytes.size());
  cell->heard_at = heard_at;
  // Publishes the cell: drain acquires this value, so it sees all the fields written above.
  cell->sequence.store(pos + 1, std::memory_order_release);
}

void Gate::refresh(GateFilter filter, std::function<void()> wake) {
  const auto active = active_.load(std::memory_order_relaxed);
  const bool wanted = !filter.ports.empty() || !filter.bindings.empty() || filter.listening || filter.mmc;
  // An unchanged filter also keeps the wake function it already has; the new one is dropped.
  if (slots_[active].filter == filter && slots_[active].wanted == wanted) return;
  Slot& spare = slots_[1 - active];
  // A port thread that pinned the spare slot before the last switch is about
  // to let it go; it never reads it once it sees the switch.
  while (spare.readers.load() != 0) std::this_thread::yield();
  spare.filter = std::move(filter);
  spare.wanted = wanted;
  spare.wake = wanted ? std::move(wake) : std::function<void()>{};
  active_.store(1 - active);
}

std::vector<Came> Gate::drain() {
  std::vector<Came> out;
  for (;;) {
    Cell& cell = cells_[tail_ % capacity];
    // Stops at the first cell that isn't finished, even if later ones are, so messages come out in
    // the order their positions were claimed.
    if (cell.sequence.load(std::memory_order_acquire) != tail_ + 1) break;
    out.push_back(Came{cell.heard_at, std::string(cell.port.data(), cell.port_len),
                       std::vector<std::uint8_t>(cell.bytes.begin(), cell.bytes.begin() + cell.size)});
    // Frees the cell for the same place one lap later.
    cell.sequence.store(tail_ + capacity, std::memory_order_release);
    ++tail_;
  }
  return out;
}

}  // namespace davud_ui::surface
