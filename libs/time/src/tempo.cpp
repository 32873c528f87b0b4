/*
 * Converts between samples, ticks and bar positions from a list of tempo changes and a list of
 * meter changes. On the tempo side, reindex derives elapsed from tempos, and both conversion
 * directions read it, so a change to tempos must be followed by reindex. On the meter side no
 * table is stored: bars are counted by walking Regions from the first meter. The lookups expect
 * lists sorted by tick with one event per tick, which sanitize establishes and the setters keep.
 * Sums and products that could leave 64 bits go through the saturating helpers.
 */
#include "davud/time/tempo.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "davud/time/saturating.h"

namespace davud_time::tempo {

namespace {

// Has static storage, so meter_in_force can return a reference to it when the list is empty.
constexpr MeterEvent kFallbackMeter{0, 4, 4};

// One region of the bar count: the ticks from `start` on, governed by
// meters[index], whose first bar is number `bar`.
struct Region {
  std::size_t index = 0;
  // The first region starts at tick 0 whatever tick meters[0] carries.
  std::int64_t start = 0;
  std::int64_t bar = 1;
};

// ceil(a / b) for b > 0, rounding up only for a positive remainder.
constexpr std::int64_t div_round_up(std::int64_t a, std::int64_t b) noexcept {
  // With b = 3840, a = 7681 gives 2 remainder 1 and so 3. For a = -1 the quotient is 0 with a
  // negative remainder, and the result stays 0.
  std::int64_t q = a / b;
  if (a % b > 0) ++q;
  return q;
}

// The region after r; meters[r.index + 1] must exist.
Region next_region(const std::vector<MeterEvent>& meters, const Region& r) noexcept {
  const std::int64_t next_tick = meters[r.index + 1].tick;
  // A bar cut short by the next meter still counts as a bar. With 7/8 (3360 ticks a bar) from tick
  // 7680 as bar 3 and a change at 12000, the 4320 ticks between make 2 bars, so the new region
  // starts at bar 5.
  const std::int64_t bars = div_round_up(sat_sub(next_tick, r.start), meters[r.index].ticks_per_bar());
  return Region{r.index + 1, next_tick, sat_add(r.bar, bars)};
}

// The last meter at or before tick in list order; the first one when all
// start later; 4/4 without meters.
const MeterEvent& meter_in_force(const std::vector<MeterEvent>& meters, std::int64_t tick) noexcept {
  if (meters.empty()) return kFallbackMeter;
  const MeterEvent* found = &meters.front();
  for (const MeterEvent& m : meters) {
    if (m.tick <= tick) found = &m;
  }
  return *found;
}

bool meter_denominator_ok(std::uint32_t d) noexcept {
  return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32 || d == 64;
}

bool bpm_in_range(double bpm) noexcept { return std::isfinite(bpm) && bpm >= kMinBpm && bpm <= kMaxBpm; }

// Keeps the first of several events at one tick of a tick-sorted list.
template <typename Event>
void keep_first_per_tick(std::vector<Event>& events) {
  // std::unique compares neighbours only, hence the need for a sorted list.
  auto last = std::unique(events.begin(), events.end(),
                          [](const Event& a, const Event& b) { return a.tick == b.tick; });
  events.erase(last, events.end());
}

template <typename Event>
void stable_sort_by_tick(std::vector<Event>& events) {
  // Stability matters: events at one tick keep their list order, which decides the one that
  // keep_first_per_tick retains.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.tick < b.tick; });
}

// Writes a meter at tick: overwrites the one already there, else inserts it
// at its sorted place.
void put_meter(std::vector<MeterEvent>& meters, const MeterEvent& meter) {
  // The binary search needs meters to be sorted by tick already.
  auto it = std::lower_bound(meters.begin(), meters.end(), meter.tick,
                             [](const MeterEvent& m, std::int64_t t) { return m.tick < t; });
  if (it != meters.end() && it->tick == meter.tick) {
    it->numerator = meter.numerator;
    it->denominator = meter.denominator;
  } else {
    meters.insert(it, meter);
  }
}

}  // namespace

// A beat is one denominator unit: 3840 / 4 = 960 ticks for a quarter, 3840 / 8 = 480 for an
// eighth. A zero denominator counts as 1 and a quotient of 0 becomes 1, so the result is at least
// 1 and callers can divide by it.
std::int64_t MeterEvent::ticks_per_beat() const noexcept {
  const std::uint32_t den = denominator == 0 ? 1u : denominator;
  const std::uint32_t q = 3840u / den;
  return q == 0 ? 1 : static_cast<std::int64_t>(q);
}

// At least 1 as well, since a zero numerator counts as 1. A 7/8 bar is 7 * 480 = 3360 ticks.
std::int64_t MeterEvent::ticks_per_bar() const noexcept {
  const std::uint32_t num = numerator == 0 ? 1u : numerator;
  return ticks_per_beat() * static_cast<std::int64_t>(num);
}

std::expected<double, TimeError> valid_bpm(double bpm) {
  if (!bpm_in_range(bpm)) return std::unexpected(TimeError::invalid_tempo(bpm));
  return bpm;
}

bool valid_meter(std::uint32_t numerator, std::uint32_t denominator) noexcept {
  return numerator >= 1 && numerator <= 64 && meter_denominator_ok(denominator);
}

// A single event at tick 0 has elapsed 0.0, the value reindex would compute, so no call is needed.
TempoMap::TempoMap()
    : tempos{TempoEvent{0, kDefaultBpm}}, meters{MeterEvent{0, 4, 4}}, elapsed{0.0} {}

TempoMap::TempoMap(TempoMapData data) : tempos(std::move(data.tempos)), meters(std::move(data.meters)) {
  reindex();
}

std::expected<TempoMap, TimeError> TempoMap::create(double bpm, std::uint32_t numerator,
                                                    std::uint32_t denominator) {
  // The default map already has a tempo and a meter at tick 0, so both setters overwrite instead
  // of inserting. When both inputs are invalid, the tempo error is the one returned.
  TempoMap map;
  if (auto r = map.set_tempo(0, bpm); !r) return std::unexpected(std::move(r.error()));
  if (auto r = map.set_meter(0, numerator, denominator); !r) return std::unexpected(std::move(r.error()));
  return map;
}

TempoMapData TempoMap::data() const { return TempoMapData{tempos, meters}; }

// Fills elapsed[k] with the sum of ticks / bpm over the segments before event k. This is
// independent of the sample rate; multiplying by rate * 60 / 960 gives samples. With 300 BPM from
// 0 and 45 BPM from 5000, elapsed[1] is 5000 / 300 = 16.67, which is 50000 samples at 48 kHz.
void TempoMap::reindex() {
  std::vector<double> out(tempos.size(), 0.0);
  for (std::size_t k = 1; k < tempos.size(); ++k) {
    // The first segment is measured from tick 0 even if tempos[0] lies later, matching the start
    // of 0 that both conversions use for segment 0.
    const std::int64_t prev = k == 1 ? 0 : tempos[k - 1].tick;
    const double d = static_cast<double>(sat_sub(tempos[k].tick, prev));
    out[k] = out[k - 1] + d / tempos[k - 1].bpm;
  }
  elapsed = std::move(out);
}

double TempoMap::tempo_at_tick(std::int64_t tick) const noexcept {
  if (tempos.empty()) return kDefaultBpm;
  // A tick before the first event gets the first event's tempo.
  double bpm = tempos.front().bpm;
  for (const TempoEvent& e : tempos) {
    if (e.tick <= tick) bpm = e.bpm;
  }
  return bpm;
}

// Finds the segment g holding tick, then adds the samples up to its start and the samples inside
// it. At 120 BPM and 48 kHz a tick is 2880000 / (120 * 960) = 25 samples, so tick 960 gives 24000.
// Negative ticks extend segment 0 backwards at its tempo.
std::int64_t TempoMap::tick_to_samples(std::int64_t tick, std::uint32_t rate) const noexcept {
  const double s = static_cast<double>(rate) * 60.0;
  double bpm = kDefaultBpm;
  std::size_t g = 0;
  if (!tempos.empty()) {
    if (tempos.size() > 1) {
      // Events from index 1 on that start strictly before tick: a tick on an
      // event stays in the segment before it (same value up to rounding).
      auto it = std::lower_bound(tempos.begin() + 1, tempos.end(), tick,
                                 [](const TempoEvent& e, std::int64_t t) { return e.tick < t; });
      g = static_cast<std::size_t>(it - (tempos.begin() + 1));
    }
    bpm = tempos[g].bpm;
  }
  const std::int64_t start = g == 0 ? 0 : tempos[g].tick;
  const double el = g < elapsed.size() ? elapsed[g] : 0.0;
  const double into = static_cast<double>(sat_sub(tick, start));
  return round_to_i64(el * (s / 960.0) + into * (s / (bpm * 960.0)));
}

double TempoMap::samples_to_ticks_f(std::int64_t samples, std::uint32_t rate) const noexcept {
  const double s = static_cast<double>(rate) * 60.0;
  const double x = static_cast<double>(samples);
  const double k = s / 960.0;
  std::size_t f = 0;
  if (elapsed.size() >= 2) {
    // A position exactly on a segment start belongs to that later segment.
    auto it = std::partition_point(elapsed.begin() + 1, elapsed.end(),
                                   [&](double e) { return x >= e * k; });
    f = static_cast<std::size_t>(it - (elapsed.begin() + 1));
  }
  const bool in_tempos = f < tempos.size();
  double bpm = kDefaultBpm;
  if (in_tempos) {
    bpm = tempos[f].bpm;
  } else if (!tempos.empty()) {
    bpm = tempos.front().bpm;
  }
  const std::int64_t start = (f == 0 || !in_tempos) ? 0 : tempos[f].tick;
  const double el = f < elapsed.size() ? elapsed[f] : 0.0;
  return static_cast<double>(start) + (x - k * el) / (s / (bpm * 960.0));
}

std::int64_t TempoMap::samples_to_ticks(std::int64_t samples, std::uint32_t rate) const noexcept {
  // Rounds to a whole tick: at 25 samples a tick, sample -12 gives 0 and sample -13 gives -1.
  return round_to_i64(samples_to_ticks_f(samples, rate));
}

MeterEvent TempoMap::meter_at_tick(std::int64_t tick) const noexcept {
  return meter_in_force(meters, tick);
}

BarBeat TempoMap::bar_beat_at_tick(std::int64_t tick) const noexcept {
  if (tick >= 0) {
    if (meters.empty()) return BarBeat{1, 1, 0};
    Region r;
    // A tick exactly on a meter change belongs to the new meter's region.
    while (r.index + 1 < meters.size() && meters[r.index + 1].tick <= tick) {
      r = next_region(meters, r);
    }
    const MeterEvent& m = meters[r.index];
    const std::int64_t p = m.ticks_per_bar();
    const std::int64_t q = m.ticks_per_beat();
    // In 4/4 from tick 0, tick 8645 is 2 bars and 965 ticks in, which is bar 3, beat 2, tick 5.
    // Bars and beats count from 1, ticks within the beat from 0.
    const std::int64_t into = sat_sub(tick, r.start);
    const std::int64_t offset = floor_mod(into, p);
    return BarBeat{sat_add(r.bar, floor_div(into, p)), offset / q + 1, offset % q};
  }
  // Before zero the bars of the meter in force at tick 0 count backwards.
  const MeterEvent& m = meter_in_force(meters, 0);
  const std::uint64_t p = static_cast<std::uint64_t>(m.ticks_per_bar());
  const std::uint64_t q = static_cast<std::uint64_t>(m.ticks_per_beat());
  // The arithmetic is unsigned because the magnitude of the smallest 64-bit value does not fit the
  // signed type.
  const std::uint64_t n = magnitude(tick);
  // A started bar counts whole. In 4/4, tick -1 is 1 bar back at offset 3839, giving bar 0, beat
  // 4, tick 959; tick -3840 is also 1 bar back, with the outer modulo turning offset 3840 into 0.
  const std::uint64_t bars_back = n / p + (n % p != 0 ? 1 : 0);
  const std::uint64_t offset = (p - n % p) % p;
  return BarBeat{saturate(Int128{1} - static_cast<Int128>(bars_back)), static_cast<std::int64_t>(offset / q + 1),
                 static_cast<std::int64_t>(offset % q)};
}

BarBeat TempoMap::bar_beat_at(std::int64_t samples, std::uint32_t rate) const noexcept {
  return bar_beat_at_tick(samples_to_ticks(samples, rate));
}

std::int64_t TempoMap::bar_start_tick(std::int64_t bar) const noexcept {
  if (bar <= 0) {
    const std::int64_t p = meter_in_force(meters, 0).ticks_per_bar();
    // Bar 0 is the bar that ends at tick 0, so in 4/4 it starts at 3840 * (0 - 1) = -3840.
    return sat_mul(p, sat_sub(bar, 1));
  }
  if (meters.empty()) return 0;
  Region r;
  while (r.index + 1 < meters.size()) {
    const Region next = next_region(meters, r);
    // The first bar number of the next region already belongs to that region, so equality moves
    // on.
    if (bar < next.bar) break;
    r = next;
  }
  return sat_add(r.start, sat_mul(meters[r.index].ticks_per_bar(), sat_sub(bar, r.bar)));
}

std::int64_t TempoMap::samples_at_bar_beat(const BarBeat& position, std::uint32_t rate) const noexcept {
  std::int64_t t = bar_start_tick(position.bar);
  const std::int64_t q = meter_in_force(meters, t).ticks_per_beat();
  // Beats below 1 count as beat 1, while beats past the end of the bar run on into later bars:
  // beat 9 adds 8 beats. The beat length is that of the meter at the bar's start, and the tick is
  // added with its sign.
  const std::int64_t beats = std::max<std::int64_t>(sat_sub(position.beat, 1), 0);
  t = sat_add(sat_add(t, sat_mul(q, beats)), position.tick);
  return tick_to_samples(t, rate);
}

std::expected<void, TimeError> TempoMap::set_tempo(std::int64_t tick, double bpm) {
  // Checked before anything is touched, so a refused tempo leaves the map as it was.
  if (!bpm_in_range(bpm)) return std::unexpected(TimeError::invalid_tempo(bpm));
  if (tick < 0) tick = 0;
  auto it = std::lower_bound(tempos.begin(), tempos.end(), tick,
                             [](const TempoEvent& e, std::int64_t t) { return e.tick < t; });
  if (it != tempos.end() && it->tick == tick) {
    it->bpm = bpm;
  } else {
    tempos.insert(it, TempoEvent{tick, bpm});
  }
  // The change shifts the start time of later segments, so elapsed is recomputed.
  reindex();
  return {};
}

bool TempoMap::remove_tempo(std::int64_t tick) {
  // The tempo at tick 0 anchors the map and cannot be removed.
  if (tick == 0) return false;
  const std::size_t removed = std::erase_if(tempos, [tick](const TempoEvent& e) { return e.tick == tick; });
  reindex();
  return removed > 0;
}

std::expected<void, TimeError> TempoMap::scale_tempos(double factor) {
  // Works on a copy, so one event leaving the allowed range refuses the whole scaling and the map
  // keeps its tempos.
  std::vector<TempoEvent> scaled = tempos;
  for (TempoEvent& e : scaled) {
    const double product = e.bpm * factor;
    if (!bpm_in_range(product)) return std::unexpected(TimeError::invalid_tempo(product));
    e.bpm = product;
  }
  tempos = std::move(scaled);
  reindex();
  return {};
}

// Removes the meters after tick and returns them in tick order, each with the bar number it had in
// the full list.
std::vector<TakenMeter> TempoMap::take_meters_after(std::int64_t tick) {
  std::vector<TakenMeter> taken;
  std::vector<MeterEvent> kept;
  kept.reserve(meters.size());
  Region r;
  for (std::size_t i = 0; i < meters.size(); ++i) {
    // Keeps r in step with i, so r.bar is the bar where meters[i] begins. The walk needs the
    // complete list, which is why meters is replaced only after the loop.
    if (i > 0) r = next_region(meters, r);
    if (meters[i].tick > tick) {
      taken.push_back(TakenMeter{r.bar, meters[i]});
    } else {
      kept.push_back(meters[i]);
    }
  }
  meters = std::move(kept);
  std::stable_sort(taken.begin(), taken.end(),
                   [](const TakenMeter& a, const TakenMeter& b) { return a.meter.tick < b.meter.tick; });
  return taken;
}

// Later meter changes stay at their bar, not at their tick. With 4/4 at 0 and 3/4 at tick 7680
// (bar 3), setting 3/4 at 0 moves the second change to 2 * 2880 = 5760.
std::expected<void, TimeError> TempoMap::set_meter(std::int64_t tick, std::uint32_t numerator,
                                                   std::uint32_t denominator) {
  if (!valid_meter(numerator, denominator)) {
    return std::unexpected(TimeError::invalid_meter(numerator, denominator));
  }
  // Meter changes land on a bar line of the map as it was.
  const std::int64_t at = tick <= 0 ? 0 : bar_start_tick(bar_beat_at_tick(tick).bar);
  // A change exactly at the target bar line is not taken out, so put_meter overwrites it.
  std::vector<TakenMeter> later = take_meters_after(at);
  put_meter(meters, MeterEvent{at, numerator, denominator});
  // Later changes keep their bar numbers; only their ticks move.
  for (TakenMeter& t : later) {
    // Relies on the ascending order of later: the start of a bar depends on the changes before it,
    // which must be back in place already.
    t.meter.tick = bar_start_tick(t.bar);
    put_meter(meters, t.meter);
  }
  return {};
}

// Unusable events go first, so that at a shared tick an invalid one cannot displace a valid one.
// Sorting comes before the duplicate pass, and the anchor at tick 0 is added once the earliest
// event is known.
void TempoMap::sanitize() {
  std::erase_if(tempos, [](const TempoEvent& e) {
    return e.tick < 0 || e.tick > kMaxEventTick || !bpm_in_range(e.bpm);
  });
  stable_sort_by_tick(tempos);
  keep_first_per_tick(tempos);
  if (tempos.empty()) {
    tempos.push_back(TempoEvent{0, kDefaultBpm});
  } else if (tempos.front().tick > 0) {
    // Repeats the first tempo at tick 0, which is the tempo the map already applied there, so
    // timing does not change.
    tempos.insert(tempos.begin(), TempoEvent{0, tempos.front().bpm});
  }

  std::erase_if(meters, [](const MeterEvent& m) {
    return m.tick < 0 || m.tick > kMaxEventTick || !valid_meter(m.numerator, m.denominator);
  });
  stable_sort_by_tick(meters);
  keep_first_per_tick(meters);
  if (meters.empty()) {
    meters.push_back(MeterEvent{0, 4, 4});
  } else if (meters.front().tick > 0) {
    const MeterEvent first = meters.front();
    meters.insert(meters.begin(), MeterEvent{0, first.numerator, first.denominator});
  }
  reindex();
}

}  // namespace davud_time::tempo
