#pragma once
// Writing Standard MIDI Files: always format 1 at 960 ticks per quarter note,
// with a conductor track for the file-wide lists. Out-of-range note and
// controller values are limited, never refused.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "davud/midi/error.h"
#include "davud/midi/smf.h"

namespace davud_midi::smf {

// Every failure is MidiError::Write.
std::expected<std::vector<std::uint8_t>, MidiError> write_smf(const Smf& smf);

// One event waiting to be written. `bytes` is the whole encoded event (a
// std::string for its inline buffer: channel messages need no allocation).
struct WEvent {
  std::string bytes;
  std::uint64_t tick = 0;
  // Tie-break at one tick. Conductor: 0 tempo, 1 meter, 2 key, 3 marker.
  // Other tracks: 0 name, 1 note off, 2 controller, 3 note on.
  std::uint8_t order = 0;
};

// Sorts the events by (tick, order), stably, and appends one "MTrk" chunk
// with running status and a closing end-of-track event.
std::expected<void, MidiError> write_track(std::vector<std::uint8_t>& out, std::vector<WEvent>& events);

// FF, type, length as a variable-length quantity, data.
std::expected<std::string, MidiError> meta(std::uint8_t type, std::span<const std::uint8_t> data);

// Settles overlapping notes of one channel and key: `ends` (one per note,
// already at least start + 1) are cut where the next note of that key starts,
// and of notes starting together all but the longest are dropped. Returns the
// drop flags, indexed like `notes`.
std::vector<bool> trim_overlaps(std::span<const sequence::Note> notes, std::span<std::uint64_t> ends);

}  // namespace davud_midi::smf
