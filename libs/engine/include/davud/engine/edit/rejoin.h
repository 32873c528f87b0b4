#pragma once
// Putting cut material back together: rejoining contiguous audio pieces,
// merging MIDI clips of a range, and keeping MIDI notes in place when a
// clip's start moves.

#include <cstddef>
#include <cstdint>

#include "davud/engine/edit/placement.h"
#include "davud/time/tempo.h"

namespace davud_engine::edit {

// Joins neighbouring pieces of one audio source whose seam lies in from..to;
// answers the number of joins.
std::size_t rejoin(Session& session, TrackId track, std::int64_t from, std::int64_t to);

// Places one MIDI clip over from..to holding the unmuted MIDI of the range;
// false (nothing changed) for a missing track or one that is not MIDI or
// instrument.
bool consolidate_midi(Session& session, TrackId track, std::int64_t from, std::int64_t to);

// After the clip's start moved from old_start: drops the notes and events now
// before the start and shifts the rest so they keep their timeline places.
void rebase_midi_start(Clip& clip, std::int64_t old_start, const davud_time::tempo::TempoMap& tempo,
                       std::uint32_t sample_rate);

}  // namespace davud_engine::edit
