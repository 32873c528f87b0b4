#pragma once
// The tempo and meter map: the musical clock of a session. Converts between
// ticks (960 per quarter note) and sample positions at a given rate, and
// between ticks and bar/beat/tick triples.
//
// Queries never allocate and never fail, so the audio thread may call them on
// a shared snapshot; edits run on a map owned by one thread.

#include <cstdint>
#include <expected>
#include <vector>

#include "davud/time/units.h"

namespace davud_time::tempo {

inline constexpr double kMinBpm = 5.0;
inline constexpr double kMaxBpm = 1000.0;
inline constexpr double kDefaultBpm = 120.0;
// Stored events beyond this tick are dropped by sanitize.
inline constexpr std::int64_t kMaxEventTick = std::int64_t{1} << 40;

// One tempo change: quarter notes per minute from tick on.
struct TempoEvent {
  std::int64_t tick = 0;
  double bpm = kDefaultBpm;

  friend bool operator==(const TempoEvent&, const TempoEvent&) = default;
};

// One meter (time signature) change.
struct MeterEvent {
  std::int64_t tick = 0;
  std::uint32_t numerator = 4;    // beats per bar
  std::uint32_t denominator = 4;  // note value of one beat (4 = quarter)

  // 3840 / denominator, truncated; a denominator of 0 and a result of 0 count as 1.
  std::int64_t ticks_per_beat() const noexcept;
  // ticks_per_beat * numerator; a numerator of 0 counts as 1.
  std::int64_t ticks_per_bar() const noexcept;

  friend bool operator==(const MeterEvent&, const MeterEvent&) = default;
};

// A musical position: bar and beat count from 1, tick from 0 within the beat.
// Bars before the first are 0, -1, -2, ...
struct BarBeat {
  std::int64_t bar = 1;
  std::int64_t beat = 1;
  std::int64_t tick = 0;

  friend bool operator==(const BarBeat&, const BarBeat&) = default;
};

// The stored form of a map: both lists, without the derived index.
struct TempoMapData {
  std::vector<TempoEvent> tempos;
  std::vector<MeterEvent> meters;

  friend bool operator==(const TempoMapData&, const TempoMapData&) = default;
};

// A meter change lifted out of the map together with the bar it started.
struct TakenMeter {
  std::int64_t bar = 1;
  MeterEvent meter;
};

// Returns the bpm when it is finite and within 5 to 1000, else InvalidTempo.
std::expected<double, TimeError> valid_bpm(double bpm);
// True when 1 <= numerator <= 64 and denominator is a power of two from 1 to 64.
bool valid_meter(std::uint32_t numerator, std::uint32_t denominator) noexcept;

class TempoMap {
 public:
  // Ascending by tick. Code that edits `tempos` directly keeps it sorted and
  // calls reindex() afterwards.
  std::vector<TempoEvent> tempos;
  std::vector<MeterEvent> meters;
  // Derived: per tempo event, the quarter notes' worth of minutes elapsed
  // before it (x 60 / 960 = seconds). Not stored in files.
  std::vector<double> elapsed;

  // The default map: 120 BPM and 4/4 from tick 0.
  TempoMap();
  // Takes both lists over unchanged and builds the index; does not repair.
  explicit TempoMap(TempoMapData data);
  // The default map with the given tempo and meter at tick 0.
  static std::expected<TempoMap, TimeError> create(double bpm, std::uint32_t numerator,
                                                   std::uint32_t denominator);

  // The stored form (copies of both lists).
  TempoMapData data() const;

  // --- queries: total, allocation-free ---
  double tempo_at_tick(std::int64_t tick) const noexcept;
  std::int64_t tick_to_samples(std::int64_t tick, std::uint32_t rate) const noexcept;
  std::int64_t samples_to_ticks(std::int64_t samples, std::uint32_t rate) const noexcept;
  double samples_to_ticks_f(std::int64_t samples, std::uint32_t rate) const noexcept;
  BarBeat bar_beat_at_tick(std::int64_t tick) const noexcept;
  BarBeat bar_beat_at(std::int64_t samples, std::uint32_t rate) const noexcept;
  std::int64_t bar_start_tick(std::int64_t bar) const noexcept;
  std::int64_t samples_at_bar_beat(const BarBeat& position, std::uint32_t rate) const noexcept;
  // The meter in force at tick: the last one at or before it, the first one
  // when tick lies before them all, 4/4 without meters.
  MeterEvent meter_at_tick(std::int64_t tick) const noexcept;

  // --- edits ---
  std::expected<void, TimeError> set_tempo(std::int64_t tick, double bpm);
  // Removes every tempo event at tick; tick 0 is refused. True when the list shrank.
  bool remove_tempo(std::int64_t tick);
  // Multiplies every bpm by factor; all or nothing.
  std::expected<void, TimeError> scale_tempos(double factor);
  // Sets a meter at the bar line containing tick; later meter changes keep
  // their bar numbers.
  std::expected<void, TimeError> set_meter(std::int64_t tick, std::uint32_t numerator,
                                           std::uint32_t denominator);
  // Removes every meter after tick and returns them, ascending, each with the
  // bar number it started on the map as it was.
  std::vector<TakenMeter> take_meters_after(std::int64_t tick);
  // Brings a loaded map into its invariants: both lists non-empty, strictly
  // ascending, starting at tick 0, values in range, index rebuilt.
  void sanitize();
  // Rebuilds `elapsed` from `tempos`.
  void reindex();

  friend bool operator==(const TempoMap&, const TempoMap&) = default;
};

}  // namespace davud_time::tempo
