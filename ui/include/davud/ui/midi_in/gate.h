#pragma once
// Where the MIDI port threads hand messages to the control surfaces. Every
// incoming message is offered to `take`; the gate keeps those of surfaces,
// learned bindings, MIDI Machine Control and a running MIDI learn for the UI
// to drain once per frame, and says whether it kept the message so that it
// is not also played.
//
// `take` never blocks, allocates or frees: the filter is published in one of
// two slots that readers pin with a counter, and kept messages go into a
// fixed ring of 4096 cells. The UI thread is the only writer of the filter
// and the only reader of the ring.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/records/surface/learn.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface {

// One kept message, as the UI takes it out.
struct Came {
  std::optional<std::uint64_t> heard_at;  // the sample position heard when it came
  std::string port;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const Came&, const Came&) = default;
};

// What the gate keeps, rebuilt from the preferences every frame.
struct GateFilter {
  std::vector<std::string> ports;  // inputs of the surfaces that are on
  std::vector<std::pair<std::string, learn::Msg>> bindings;
  bool listening = false;
  bool mmc = true;
  friend bool operator==(const GateFilter&, const GateFilter&) = default;
};

GateFilter filter_of(const Prefs& prefs, bool listening);

// Whether the bytes are a MIDI Machine Control command (F0 7F id 06 ...).
bool is_machine_control(std::span<const std::uint8_t> bytes);

class Gate {
public:
  static constexpr std::size_t capacity = 4096;
  static constexpr std::size_t max_port = 255;   // longer port names are cut
  static constexpr std::size_t max_bytes = 128;  // longer messages are kept from play but not queued

  Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Port thread. `heard` gives the sample position heard now (or nothing);
  // it is called only for a kept message.
  template <class Heard>
  bool take(std::string_view port, std::span<const std::uint8_t> bytes, Heard&& heard) noexcept {
    const Pin pin(*this);
    if (!keeps(pin.slot(), port, bytes)) return false;
    push(port, bytes, heard());
    if (pin.slot().wanted && pin.slot().wake) pin.slot().wake();
    return true;
  }
  bool take(std::string_view port, std::span<const std::uint8_t> bytes) noexcept {
    return take(port, bytes, [] { return std::optional<std::uint64_t>{}; });
  }

  // UI thread: the new filter reaches the port threads at their next message.
  // `wake` (may be empty) is called on a port thread after each kept message.
  void refresh(GateFilter filter, std::function<void()> wake);
  // UI thread: every kept message, oldest first.
  std::vector<Came> drain();
  // Messages kept but not queued because the ring was full (or too long).
  std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
  struct Slot {
    GateFilter filter;
    std::function<void()> wake;
    bool wanted = false;  // a wake is wanted
    std::atomic<std::uint32_t> readers{0};
  };
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    std::optional<std::uint64_t> heard_at;
    std::uint16_t port_len = 0;
    std::uint16_t size = 0;
    std::array<char, max_port> port{};
    std::array<std::uint8_t, max_bytes> bytes{};
  };

  // Holds the published slot while a port thread reads it.
  class Pin {
  public:
    explicit Pin(Gate& gate) noexcept;
    ~Pin() { slot_->readers.fetch_sub(1); }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    const Slot& slot() const noexcept { return *slot_; }

  private:
    Slot* slot_;
  };

  static bool keeps(const Slot& slot, std::string_view port, std::span<const std::uint8_t> bytes) noexcept;
  void push(std::string_view port, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> heard_at) noexcept;

  std::array<Slot, 2> slots_;
  std::atomic<std::uint32_t> active_{0};
  std::vector<Cell> cells_;
  std::atomic<std::size_t> head_{0};  // next cell to write
  std::size_t tail_ = 0;              // next cell to read (UI thread only)
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace davud_ui::surface
