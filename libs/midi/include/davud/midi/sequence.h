#pragma once
// The content of a MIDI clip: notes and controller events at 960 ticks per
// quarter note, plain values with value equality.

#include <cstdint>
#include <variant>
#include <vector>

namespace davud_midi::sequence {

inline constexpr std::int64_t kTicksPerQuarter = 960;

struct Note {
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;          // 1..127 for a sounding note
  std::uint8_t release_velocity = 64;   // 64 where nothing else is known
  std::uint8_t channel = 0;             // 0..15
  std::int64_t start = 0;               // ticks from the start of the clip; may be negative
  std::int64_t length = kTicksPerQuarter;

  friend bool operator==(const Note&, const Note&) = default;
};

// What a controller event controls. Two variants carry a number.
struct Cc {
  std::uint8_t number = 0;  // controller number
  friend bool operator==(const Cc&, const Cc&) = default;
};
struct PitchBend {
  friend bool operator==(const PitchBend&, const PitchBend&) = default;
};
struct ChannelPressure {
  friend bool operator==(const ChannelPressure&, const ChannelPressure&) = default;
};
struct PolyPressure {
  std::uint8_t key = 0;
  friend bool operator==(const PolyPressure&, const PolyPressure&) = default;
};
struct Program {
  friend bool operator==(const Program&, const Program&) = default;
};
// Selects an entry of the owning track's articulation list; no MIDI message of its own.
struct Articulation {
  friend bool operator==(const Articulation&, const Articulation&) = default;
};

struct CtrlKind : std::variant<Cc, PitchBend, ChannelPressure, PolyPressure, Program, Articulation> {
  using variant::variant;
  friend bool operator==(const CtrlKind&, const CtrlKind&) = default;
};

struct CtrlEvent {
  std::int64_t tick = 0;
  std::uint8_t channel = 0;
  CtrlKind kind = Cc{};
  // Range by kind: 0..127; pitch bend -8192..8191; articulation an index from 0.
  std::int32_t value = 0;

  friend bool operator==(const CtrlEvent&, const CtrlEvent&) = default;
};

struct Sequence {
  std::vector<Note> notes;
  std::vector<CtrlEvent> ctrls;

  // Stable sort: notes by (start, pitch, channel, length, velocity), events by tick.
  void sort();
  // Drops notes with the start, pitch and channel of a longer (or earlier
  // equally long) note, and events overridden by a later event of the same
  // channel and kind at the same tick; leaves the sequence sorted. Returns how
  // many notes and events were removed.
  std::uint64_t remove_duplicates();
  // The latest note end or event tick (saturating); 0 for an empty sequence.
  std::int64_t end_tick() const;

  friend bool operator==(const Sequence&, const Sequence&) = default;
};

}  // namespace davud_midi::sequence
