#pragma once
// Reading Standard MIDI Files of formats 0, 1 and 2. A pure function over the
// file's bytes; the work and memory of one read are bounded by fixed limits,
// whatever the file claims.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "davud/midi/error.h"
#include "davud/midi/smf.h"

namespace davud_midi::smf {

inline constexpr std::uint64_t kMaxTracks = 4096;
inline constexpr std::uint64_t kMaxEvents = 5'000'000;

std::expected<Smf, MidiError> read_smf(std::span<const std::uint8_t> bytes);

// The ratio from the file's ticks to 960 per quarter note.
struct TickConv {
  __extension__ using Int128 = __int128;
  Int128 num = 960;
  Int128 den = 960;

  // From the header's division word (ticks per quarter, or SMPTE frames and ticks per frame).
  static std::expected<TickConv, MidiError> from_division(std::uint16_t division);
  // An absolute source tick in 960ths of a quarter, rounded to nearest (halves up), saturating.
  std::int64_t convert(std::uint64_t source_tick) const noexcept;
};

// The file-wide lists every track of one file appends to.
struct Globals {
  std::vector<TempoChange> tempos;
  std::vector<MeterChange> meters;
  std::vector<Marker> markers;
  std::vector<KeySignature> keys;
};

// Reads the body of one "MTrk" chunk. `base_offset` is the file offset of
// the body's first byte (for error offsets only); `event_budget` is shared by
// all tracks of a file and is decremented per event.
std::expected<SmfTrack, MidiError> read_track(std::span<const std::uint8_t> chunk, std::uint64_t base_offset,
                                              const TickConv& conversion, Globals& globals,
                                              std::uint64_t& event_budget);

}  // namespace davud_midi::smf
