#pragma once
// Tracks that keep their clips in musical time (the tick time base): when a
// command rewrites the tempo map, their clips stay on the ticks they stood
// on, so a MIDI part written on bar 3 is still on bar 3 at the new tempo.
// Clips of tracks in the sample time base stay where they are in samples.

#include <cstddef>

#include "davud/time/tempo.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::event {

// Moves every clip of every version of every tick-time-base track from where
// the map `before` put its start to where the session's map puts the same
// tick; a MIDI clip's end follows its tick too, other clips keep their
// length. Where the two maps agree a clip keeps its exact sample. The order
// of each version's list (its layering) is kept. Answers how many clips moved.
std::size_t keep_clips_on_ticks(davud_model::session::Session& session, const davud_time::tempo::TempoMap& before);

}  // namespace davud_engine::cmd::event
