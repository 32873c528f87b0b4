#pragma once
// Building the notes of a MIDI take from the key events recorded while it
// ran, and reading lists of input names given to the MIDI input command.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace davud_ui::midi_in {

// One key event heard while recording; velocity 0 is a release.
struct KeyEvent {
  std::int64_t position = 0;  // samples on the session timeline
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct TakeNote {
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  friend bool operator==(const TakeNote&, const TakeNote&) = default;
};

// Positions [lo, hi) a take keeps. A looped range is one loop pass: events
// stamped in later passes are folded back onto it.
struct TakeRange {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  bool looped = false;
};

// Where an event stamped at `position` lands in the take: in a looped range,
// at the same place in the first pass; otherwise where it was stamped.
std::int64_t in_pass(std::optional<TakeRange> range, std::int64_t position);

// The notes of a take from its events in arrival order: keys still held at
// the stop end there; with a range, only notes starting inside it remain;
// a note of a looped range keeps its start within its pass and ends at the
// latest at the range end.
// Sorted by start, then pitch (stable).
std::vector<TakeNote> notes_of(std::span<const KeyEvent> events, std::optional<TakeRange> range, std::int64_t stop);

// The first 64 strings of a JSON array that are not blank, as they stand.
std::vector<std::string> names_from(const nlohmann::ordered_json& array);

}  // namespace davud_ui::midi_in
