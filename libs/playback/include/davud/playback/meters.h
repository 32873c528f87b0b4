#pragma once
// Meters and loudness readings on their way from the output callback to the
// UI: the callback merges each block into a private MeterSnapshot and folds
// that into the shared one whenever it gets the lock without waiting; the UI
// takes the shared one once per frame. Loudness readings need no lock.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "davud/mix/meter.h"
#include "davud/model/ids.h"

namespace davud_playback {

using davud_mix::meter::StripMeter;

struct MeterSnapshot {
  StripMeter master;
  std::unordered_map<davud_model::TrackId, StripMeter> strips;
  bool fresh = false;

  // Merges one pass (or a whole snapshot); a track seen for the first time is copied in.
  template <class Map>
  void accumulate(const StripMeter& pass_master, const Map& pass_strips) {
    master.accumulate(pass_master);
    for (const auto& [id, meter] : pass_strips) {
      auto found = strips.find(id);
      if (found != strips.end()) {
        found->second.accumulate(meter);
      } else {
        strips.emplace(id, meter);
      }
    }
    fresh = true;
  }
  // Zero levels, keeping channel counts and entries; nothing new to take.
  void reset_levels() noexcept;
  // Zero levels that the next take still hands over once.
  void silence() noexcept;
  void forget(std::span<const davud_model::TrackId> tracks);
};

// The UI's read; the caller holds the shared snapshot's lock.
void take_meter_snapshot(MeterSnapshot& shared, MeterSnapshot& out);
void copy_meter_snapshot(const MeterSnapshot& from, MeterSnapshot& into);

// The five loudness readings: momentary, short-term and integrated LUFS,
// range in LU, true peak in dBTP. Each cell is independent.
class LoudnessShared {
 public:
  static constexpr std::array<float, 5> kInitial{-144.0F, -144.0F, -144.0F, 0.0F, -144.0F};

  LoudnessShared() noexcept { store(kInitial); }
  void store(const std::array<float, 5>& values) noexcept {
    for (std::size_t i = 0; i < 5; ++i) cells_[i].store(std::bit_cast<std::uint32_t>(values[i]), std::memory_order_relaxed);
  }
  std::array<float, 5> load() const noexcept {
    std::array<float, 5> out{};
    for (std::size_t i = 0; i < 5; ++i) out[i] = std::bit_cast<float>(cells_[i].load(std::memory_order_relaxed));
    return out;
  }

 private:
  std::array<std::atomic<std::uint32_t>, 5> cells_{};
};

}  // namespace davud_playback
