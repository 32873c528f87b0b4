/*
 * Edits spans of notes in place: moving them to a grid, changing velocity or length, loosening
 * timing, assigning channels and transposing; splitting returns copies instead. Velocity and
 * duration changes are variants, dispatched by std::visit to a function object that holds the
 * span. Random offsets come from a generator created afresh in each call, so the same notes in the
 * same order with the same seed give the same result.
 */
#include "davud/midi/ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "davud/time/saturating.h"

namespace davud_midi::ops {

namespace {

using davud_time::Int128;
using davud_time::round_to_i64;
using davud_time::sat_add;
using davud_time::sat_sub;

// xorshift64*: the one source of randomness of the note operations.
class NoteRandom {
 public:
  // A zero state would stay zero under shifts and xors, and next() would then return -1 for good,
  // so a seed of 0 is replaced.
  explicit NoteRandom(std::uint64_t seed) : state_(seed == 0 ? 0x9E3779B97F4A7C15 : seed) {}

  // A number in [-1, 1).
  double next() {
    std::uint64_t x = state_;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state_ = x;
    const std::uint64_t bits = (x * 0x2545F4914F6CDD1DULL) >> 11;
    const double unit = static_cast<double>(bits) * 0x1p-53;
    return 2.0 * unit - 1.0;
  }

 private:
  std::uint64_t state_;
};

float unit_option(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }

// The floor is 1 because a MIDI note-on with velocity 0 means note off.
std::uint8_t limit_velocity(std::int64_t value) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 1, 127)); }

// b - a as a float, exact in sign whatever the magnitudes.
double difference(std::int64_t b, std::int64_t a) { return static_cast<double>(Int128{b} - Int128{a}); }

struct ApplyVelocity {
  std::span<Note> notes;
  std::uint64_t seed;

  void operator()(const velocity_change::Set& set) const {
    for (Note& note : notes) note.velocity = limit_velocity(set.value);
  }
  void operator()(const velocity_change::Add& add) const {
    for (Note& note : notes) note.velocity = limit_velocity(std::int64_t{note.velocity} + add.delta);
  }
  void operator()(const velocity_change::Scale& scale) const {
    if (!std::isfinite(scale.factor)) return;
    for (Note& note : notes) {
      const double product = note.velocity * static_cast<double>(scale.factor);
      note.velocity = std::isfinite(product) ? limit_velocity(round_to_i64(product)) : 1;
    }
  }
  void operator()(const velocity_change::Limit& limit) const {
    const auto [low, high] = std::minmax(limit.a, limit.b);
    for (Note& note : notes) note.velocity = limit_velocity(std::clamp(note.velocity, low, high));
  }
  // Velocity follows the start time, not the place in the span, so the notes need no sorting. From
  // 40 to 100 with starts 0, 480 and 960, the note at 480 has a share of 0.5 and gets 40 + 60 *
  // 0.5 = 70.
  void operator()(const velocity_change::Ramp& ramp) const {
    if (notes.empty()) return;
    const auto [earliest, latest] = std::minmax_element(
        notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    const std::int64_t first = earliest->start;
    const std::int64_t last = latest->start;
    const double rise = static_cast<double>(ramp.to) - ramp.from;
    for (Note& note : notes) {
      // With one common start the share would be 0 / 0.
      if (first == last) {
        note.velocity = limit_velocity(ramp.from);
        continue;
      }
      const double share = difference(note.start, first) / difference(last, first);
      note.velocity = limit_velocity(round_to_i64(ramp.from + rise * share));
    }
  }
  void operator()(const velocity_change::Random& random) const {
    NoteRandom rng(seed);
    for (Note& note : notes) {
      note.velocity = limit_velocity(note.velocity + round_to_i64(rng.next() * random.amount));
    }
  }
};

struct ApplyDuration {
  std::span<Note> notes;

  static std::int64_t at_least_one(std::int64_t length) { return std::max<std::int64_t>(1, length); }

  void operator()(const duration_change::Set& set) const {
    for (Note& note : notes) note.length = at_least_one(set.length);
  }
  void operator()(const duration_change::Add& add) const {
    for (Note& note : notes) note.length = at_least_one(sat_add(note.length, add.delta));
  }
  void operator()(const duration_change::Scale& scale) const {
    if (!std::isfinite(scale.factor)) return;
    for (Note& note : notes) {
      const double product = static_cast<double>(note.length) * scale.factor;
      note.length = std::isfinite(product) ? at_least_one(round_to_i64(product)) : 1;
    }
  }
  // Runs notes up to the next distinct start in the span, whatever its channel or pitch, less the
  // gap. Chord notes share one next start: with starts 0, 0 and 480 and a gap of 10, both first
  // notes get length 470. Notes at the last start keep their length.
  void operator()(const duration_change::Legato& legato) const {
    std::vector<std::int64_t> starts(notes.size());
    std::transform(notes.begin(), notes.end(), starts.begin(), [](const Note& note) { return note.start; });
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (Note& note : notes) {
      const auto next = std::upper_bound(starts.begin(), starts.end(), note.start);
      if (next == starts.end()) continue;
      note.length = at_least_one(sat_sub(sat_sub(*next, legato.gap), note.start));
    }
  }
  // Sorts indices rather than notes, so the caller's order survives. After the sort, notes of one
  // channel and pitch are adjacent and comparing neighbours is enough. A note at 0 of length 500
  // followed by the same key at 480 becomes 480 long; notes that just touch are left alone.
  void operator()(const duration_change::RemoveOverlaps&) const {
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const Note& x = notes[a];
      const Note& y = notes[b];
      return std::tie(x.channel, x.pitch, x.start) < std::tie(y.channel, y.pitch, y.start);
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
      Note& first = notes[order[k - 1]];
      const Note& second = notes[order[k]];
      if (first.channel != second.channel || first.pitch != second.pitch) continue;
      if (second.start < sat_add(first.start, first.length)) {
        first.length = at_least_one(sat_sub(second.start, first.start));
      }
    }
  }
};

}  // namespace

// Line k lies at k * step, with odd lines pushed later by step * swing / 3: a step of 240 at full
// swing gives lines at 0, 320, 480 and 800. The step is a divisor and must not be 0.
std::int64_t nearest_line(std::int64_t position, std::int64_t step, double swing) {
  using namespace davud_time;
  const double swing_ticks = static_cast<double>(step) * swing / 3.0;
  const std::int64_t late = std::isfinite(swing_ticks) ? round_to_i64(swing_ticks) : 0;
  auto line = [&](std::int64_t k) { return sat_add(sat_mul(k, step), k % 2 != 0 ? late : 0); };

  const std::int64_t nearest = floor_div(sat_add(position, step / 2), step);
  std::int64_t best = line(sat_sub(nearest, 1));
  Int128 best_distance = Int128{position} - best;
  if (best_distance < 0) best_distance = -best_distance;
  for (std::int64_t k : {nearest, sat_add(nearest, 1)}) {
    const std::int64_t candidate = line(k);
    Int128 distance = Int128{position} - candidate;
    if (distance < 0) distance = -distance;
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

void quantize_with_seed(std::span<Note> notes, const QuantizeOptions& options, std::uint64_t seed) {
  using namespace davud_time;
  if (options.grid <= 0 || notes.empty()) return;
  const double strength = unit_option(options.strength);
  const double swing = unit_option(options.swing);
  const double window = unit_option(options.window);
  const double exclusion = unit_option(options.exclusion);
  const double random = unit_option(options.random);
  // Window, exclusion and random are fractions of half a step: on grid 240, a window of 0.5
  // catches notes up to 60 ticks from their line, and an exclusion of 0.25 leaves alone those
  // closer than 30.
  const double half = static_cast<double>(options.grid) / 2.0;
  const double catch_distance = window * half;
  const double keep_out = exclusion * half;
  NoteRandom rng(seed);

  for (Note& note : notes) {
    const std::int64_t target = nearest_line(note.start, options.grid, swing);
    const double distance = std::abs(difference(target, note.start));
    // A full window sets no limit, because with swing a note can lie more than half a step from
    // its nearest line. Skipped notes draw no random number, so skipping one affects the offsets
    // of later notes.
    if (distance < keep_out || (window < 1.0 && distance > catch_distance)) continue;

    std::int64_t start = sat_add(note.start, round_to_i64(difference(target, note.start) * strength));
    if (random > 0.0) start = sat_add(start, round_to_i64(rng.next() * random * half));

    // Taken before the start changes, so it is the original end. With neither option set the end
    // stays put: start 250 and length 100 on grid 240 at full strength become start 240 and length
    // 110.
    const std::int64_t end = sat_add(note.start, note.length);
    std::int64_t length;
    if (options.ends) {
      const std::int64_t end_target = nearest_line(end, options.grid, swing);
      const std::int64_t new_end = sat_add(end, round_to_i64(difference(end_target, end) * strength));
      length = sat_sub(new_end, start);
    } else if (options.keep_length) {
      length = note.length;
    } else {
      length = sat_sub(end, start);
    }
    note.start = start;
    note.length = std::max<std::int64_t>(1, length);
  }
}

void quantize(std::span<Note> notes, const QuantizeOptions& options) {
  quantize_with_seed(notes, options, kDefaultSeed);
}

void change_velocity_with_seed(std::span<Note> notes, const VelocityChange& change, std::uint64_t seed) {
  std::visit(ApplyVelocity{notes, seed}, change);
}

void change_velocity(std::span<Note> notes, const VelocityChange& change) {
  change_velocity_with_seed(notes, change, kDefaultSeed);
}

void change_duration(std::span<Note> notes, const DurationChange& change) {
  std::visit(ApplyDuration{notes}, change);
}

void humanize(std::span<Note> notes, std::int64_t timing, std::uint8_t velocity, std::uint64_t seed) {
  using namespace davud_time;
  const double spread = static_cast<double>(std::clamp<std::int64_t>(timing, 0, 3840));
  NoteRandom rng(seed);
  for (Note& note : notes) {
    // Four draws per note whatever the spread, so setting timing to 0 leaves the velocity offsets
    // the same. Separate statements fix the order of the draws, which C++ leaves open for the
    // operands of +. Averaging two draws makes small offsets likelier than large ones.
    const double r1 = rng.next();
    const double r2 = rng.next();
    const double r3 = rng.next();
    const double r4 = rng.next();
    note.start = std::max<std::int64_t>(0, sat_add(note.start, round_to_i64((r1 + r2) / 2.0 * spread)));
    note.velocity = limit_velocity(note.velocity + round_to_i64((r3 + r4) / 2.0 * velocity));
  }
}

// Gives overlapping notes separate channels as far as indices 1 to 15 suffice, and returns how
// many notes changed channel. Three notes of channel 0 at tick 0 with length 480 get 1, 2 and 3.
std::uint64_t spread_over_channels(std::span<Note> notes) {
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
  std::vector<std::size_t> order(notes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::tie(notes[a].start, notes[a].pitch) < std::tie(notes[b].start, notes[b].pitch);
  });

  std::array<std::int64_t, 16> busy_until;
  std::array<std::int64_t, 16> last_used;
  busy_until.fill(kNever);
  last_used.fill(kNever);
  std::uint64_t moved = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    Note& note = notes[order[k]];
    std::size_t chosen = note.channel;
    // A channel whose last note ends exactly at this start counts as free. The range test comes
    // first because it guards the array index.
    const bool keep = chosen >= 1 && chosen <= 15 && busy_until[chosen] <= note.start;
    if (!keep) {
      chosen = 0;
      for (std::size_t c = 1; c <= 15; ++c) {
        // Here 0 means none found yet, which works because index 0 is not handed out. Among free
        // channels the least recently used wins, with unused ones ahead of the rest.
        if (busy_until[c] <= note.start && (chosen == 0 || last_used[c] < last_used[chosen])) chosen = c;
      }
      if (chosen == 0) {
        chosen = 1;
        for (std::size_t c = 2; c <= 15; ++c) {
          if (busy_until[c] < busy_until[chosen]) chosen = c;
        }
      }
    }
    // The maximum matters when a busy channel had to be taken: a short new note must not hide a
    // longer one still sounding there.
    busy_until[chosen] = std::max(busy_until[chosen], davud_time::sat_add(note.start, note.length));
    last_used[chosen] = static_cast<std::int64_t>(k);
    if (note.channel != chosen) ++moved;
    note.channel = static_cast<std::uint8_t>(chosen);
  }
  return moved;
}

void transpose(std::span<Note> notes, std::int32_t semitones) {
  for (Note& note : notes) {
    // Pitches beyond the range pile up at the limit, so transposing back may not restore them: 120
    // up 12 gives 127, and down 12 again gives 115.
    note.pitch = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{note.pitch} + semitones, 0, 127));
  }
}

std::pair<std::vector<Note>, std::vector<Note>> split_notes(std::span<const Note> notes, std::uint8_t a,
                                                            std::uint8_t b) {
  const auto [low, high] = std::minmax(a, b);
  std::pair<std::vector<Note>, std::vector<Note>> result;
  for (const Note& note : notes) {
    (note.pitch >= low && note.pitch <= high ? result.first : result.second).push_back(note);
  }
  return result;
}

}  // namespace davud_midi::ops
