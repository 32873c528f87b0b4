#pragma once
// Edits over many notes at once. Plain functions that change a list of notes
// in place (never reordering it), keep no state and cannot fail. Randomness
// comes only from the caller's seed, so one call on the same notes always
// gives the same result. Ticks and lengths saturate at the 64-bit limits.

#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "davud/midi/sequence.h"

namespace davud_midi::ops {

using sequence::Note;

// The seed the entry points without one use (and the commands pass).
inline constexpr std::uint64_t kDefaultSeed = 0x5EED50DC4AF70001;

struct QuantizeOptions {
  std::int64_t grid = 240;  // grid step in ticks; 0 or less: no quantizing
  // Each limited to 0..1; a value that is not finite counts as 0.
  float strength = 1.0f;
  float swing = 0.0f;
  float window = 1.0f;     // share of half a step within which notes are caught
  float exclusion = 0.0f;  // share of half a step within which notes are left alone
  float random = 0.0f;     // random offset as a share of half a step
  bool ends = false;        // also quantize note ends
  bool keep_length = true;  // without `ends`: move notes whole
};

namespace velocity_change {
struct Set {
  std::uint8_t value = 100;
};
struct Add {
  std::int32_t delta = 0;
};
struct Scale {
  float factor = 1.0f;
};
// The range between a and b, in either order.
struct Limit {
  std::uint8_t a = 1;
  std::uint8_t b = 127;
};
// Linear over time from the earliest to the latest start.
struct Ramp {
  std::uint8_t from = 64;
  std::uint8_t to = 64;
};
struct Random {
  std::uint8_t amount = 0;
};
}  // namespace velocity_change

using VelocityChange = std::variant<velocity_change::Set, velocity_change::Add, velocity_change::Scale,
                                    velocity_change::Limit, velocity_change::Ramp, velocity_change::Random>;

namespace duration_change {
struct Set {
  std::int64_t length = 960;
};
struct Add {
  std::int64_t delta = 0;
};
struct Scale {
  float factor = 1.0f;
};
// Each note reaches the next later start of any note, less the gap.
struct Legato {
  std::int64_t gap = 0;
};
// A note is cut where the next note of its channel and key starts.
struct RemoveOverlaps {};
}  // namespace duration_change

using DurationChange = std::variant<duration_change::Set, duration_change::Add, duration_change::Scale,
                                    duration_change::Legato, duration_change::RemoveOverlaps>;

// The grid line nearest to `position` with odd lines late by step * swing / 3;
// ties go to the lower line. `step` must be above 0.
std::int64_t nearest_line(std::int64_t position, std::int64_t step, double swing);

void quantize_with_seed(std::span<Note> notes, const QuantizeOptions& options, std::uint64_t seed);
void quantize(std::span<Note> notes, const QuantizeOptions& options);

// Every resulting velocity lies in 1..127.
void change_velocity_with_seed(std::span<Note> notes, const VelocityChange& change, std::uint64_t seed);
void change_velocity(std::span<Note> notes, const VelocityChange& change);

// Every resulting length is at least 1.
void change_duration(std::span<Note> notes, const DurationChange& change);

// Random timing (limited to 0..3840 ticks, never before tick 0) and velocity
// changes with a triangular spread that favours small changes.
void humanize(std::span<Note> notes, std::int64_t timing, std::uint8_t velocity, std::uint64_t seed);

// Puts overlapping notes on separate member channels 1..15, reusing the
// least recently used free channel. Returns how many notes changed channel.
std::uint64_t spread_over_channels(std::span<Note> notes);

// Pitches are limited to 0..127, never dropped.
void transpose(std::span<Note> notes, std::int32_t semitones);

// Copies of the notes with pitch in [min(a, b), max(a, b)], and of the others,
// each in input order.
std::pair<std::vector<Note>, std::vector<Note>> split_notes(std::span<const Note> notes, std::uint8_t a,
                                                            std::uint8_t b);

}  // namespace davud_midi::ops
