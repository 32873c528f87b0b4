#pragma once
// A Standard MIDI File in memory: named tracks plus the file-wide tempo,
// meter, marker and key-signature lists, every tick at 960 per quarter note.

#include <cstdint>
#include <string>
#include <vector>

#include "davud/midi/sequence.h"

namespace davud_midi::smf {

struct TempoChange {
  std::int64_t tick = 0;
  double bpm = 120.0;  // quarter notes per minute
  friend bool operator==(const TempoChange&, const TempoChange&) = default;
};

struct MeterChange {
  std::int64_t tick = 0;
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;  // a note value (4 = quarter), not a power
  friend bool operator==(const MeterChange&, const MeterChange&) = default;
};

struct Marker {
  std::int64_t tick = 0;
  std::string text;
  friend bool operator==(const Marker&, const Marker&) = default;
};

struct KeySignature {
  std::int64_t tick = 0;
  std::int8_t sharps = 0;  // -7..7, negative for flats
  bool minor = false;
  friend bool operator==(const KeySignature&, const KeySignature&) = default;
};

struct SmfTrack {
  std::string name;  // empty when the track has no track-name event
  sequence::Sequence sequence;
  friend bool operator==(const SmfTrack&, const SmfTrack&) = default;
};

struct Smf {
  std::vector<SmfTrack> tracks;
  std::vector<TempoChange> tempos;
  std::vector<MeterChange> meters;
  std::vector<Marker> markers;
  std::vector<KeySignature> keys;
  std::uint16_t format = 1;  // the header's format word; the writer always writes format 1
  friend bool operator==(const Smf&, const Smf&) = default;
};

// Ticks below 1 become 0: files carry no negative times.
constexpr std::int64_t clamp_tick(std::int64_t tick) noexcept { return tick < 1 ? 0 : tick; }

}  // namespace davud_midi::smf
