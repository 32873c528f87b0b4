#include "davud/midi/smf_reader.h"
#include "davud/time/saturating.h"

namespace davud_midi::smf {

std::expected<TickConv, MidiError> TickConv::from_division(std::uint16_t division) {
  if ((division & 0x8000) == 0) {
    if (division == 0) return std::unexpected(MidiError{MidiError::Invalid{12, "division of 0 ticks per quarter note"}});
    return TickConv{960, division};
  }
  // SMPTE time runs at a fixed 1920 ticks per second (960 per quarter at 120 bpm).
  const auto frames = static_cast<std::int8_t>(division >> 8);
  const std::uint32_t ticks_per_frame = division & 0xFF;
  const bool known_rate = frames == -24 || frames == -25 || frames == -29 || frames == -30;
  if (!known_rate || ticks_per_frame == 0) {
    return std::unexpected(MidiError{MidiError::Invalid{12, "invalid SMPTE division"}});
  }
  if (frames == -29) return TickConv{Int128{1920} * 1001, Int128{ticks_per_frame} * 30000};  // 30000/1001 fps
  return TickConv{1920, Int128{ticks_per_frame} * -frames};
}

std::int64_t TickConv::convert(std::uint64_t source_tick) const noexcept {
  // Halves round up; each event converts from its absolute tick, so no error accumulates.
  return davud_time::saturate((Int128{source_tick} * num + den / 2) / den);
}

}  // namespace davud_midi::smf
