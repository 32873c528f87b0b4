#pragma once
// The notation model of a score: one part per MIDI or instrument track, one
// measure per bar of the tempo map, and in each measure chords and rests on a
// grid of sixteenth notes, split into standard note values and tied across
// the splits. Positions and durations are in sixteenths (240 ticks).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/session.h"

namespace davud_engine::score {

inline constexpr std::int64_t kTicksPerSixteenth = 240;
inline constexpr std::size_t kMaxNotesPerPart = 100'000;
inline constexpr std::size_t kMaxBars = 2'000;
inline constexpr std::size_t kMaxItemsPerMeasure = 128;

// A chord (pitches ascending) or a rest (no pitches) of one note value:
// 1, 2, 3, 4, 6, 8, 12 or 16 sixteenths.
struct Item {
  std::vector<std::uint8_t> pitches;
  std::uint32_t duration = 1;
  bool tie_start = false;  // tied to the next item
  bool tie_stop = false;   // tied from the previous item

  friend bool operator==(const Item&, const Item&) = default;
};

struct Measure {
  std::vector<Item> items;  // at most 128
  std::uint32_t beats = 4;
  std::uint32_t beat_type = 4;

  friend bool operator==(const Measure&, const Measure&) = default;
};

struct Part {
  std::string name;
  std::vector<Measure> measures;
  bool bass = false;  // written in the bass clef

  friend bool operator==(const Part&, const Part&) = default;
};

// A quantised note: [start, end) in sixteenths.
struct ScoreNote {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::uint8_t pitch = 60;

  friend bool operator==(const ScoreNote&, const ScoreNote&) = default;
};

// One bar in sixteenths with the time signature it shows.
struct ScoreBar {
  std::int64_t start = 0;
  std::int64_t length = 16;
  std::uint32_t beats = 4;
  std::uint32_t beat_type = 4;

  friend bool operator==(const ScoreBar&, const ScoreBar&) = default;
};

// Notes starting together, cut where the next chord starts.
struct ScoreChord {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::vector<std::uint8_t> pitches;
};

// The parts of the listed tracks (every MIDI and instrument track when the
// list is empty), in session order; empty when no track qualifies.
std::vector<Part> layout(const davud_model::session::Session& session, std::span<const davud_model::TrackId> tracks);

// The bars of a score whose notes end at `last` (in sixteenths): from bar 1
// until a bar reaches `last`, at most 2,000.
std::vector<ScoreBar> score_bars(const davud_time::tempo::TempoMap& tempo, std::int64_t last);

// One measure per bar holding the notes of one part.
std::vector<Measure> fill(std::span<const ScoreBar> bars, std::span<const ScoreNote> notes);

// Note values a span of `length` sixteenths is written with, longest first.
std::vector<std::uint32_t> split_values(std::int64_t length);

// Every pitch is spelt with sharps: the step letter and its alteration (0 or 1).
struct Spelling {
  char step = 'C';
  int alter = 0;
  int octave = 4;  // pitch div 12 minus 1
};
Spelling spell(std::uint8_t pitch) noexcept;

// The diatonic position of a pitch on a five-line staff: 0 is the bottom
// line, 8 the top line, odd values are spaces.
std::int32_t staff_step(std::uint8_t pitch, bool bass) noexcept;

}  // namespace davud_engine::score
