#pragma once
// Putting clips onto tracks and emptying ranges of tracks. A placed clip
// lies over whatever lay under it (whole beneath it where the project keeps
// covered clips, else cut away); a batch of clips clears all its ranges before
// any clip lands, so the clips of one batch never cut each other.
//
// The clips of a track are those of its active clip set; a track id that
// names no track, or a track without an active clip set, makes these
// operations do nothing there. Placement and clearing ignore clip locks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/time/units.h"

namespace davud_engine::edit {

using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;

// Where the clips of a track go in a move: (from track, to track).
using TrackPair = std::pair<TrackId, TrackId>;

// One clip of a batch and the track it lands on.
struct Placement {
  TrackId track;
  Clip clip;
};

// Puts a clip onto the track in (start, id) order, over the clips it covers:
// where the project keeps covered clips they stay whole beneath it, else its
// extent is cleared first. Every command that puts a clip down goes through
// here or through the batch forms below.
void place_clip(Session& session, TrackId track, Clip clip);

// Makes room for a clip made of what [start, end) of the track plays (a
// consolidation): where the project keeps covered clips, the clips wholly
// inside the range go and those reaching past it stay whole; else the range
// is cleared.
void clear_under_render(Session& session, TrackId track, std::int64_t start, std::int64_t end);

// Clears, for entry i, ranges[i] on its track (the clip's own extent when
// there is no i-th range), and only then inserts every clip.
void put_clips(Session& session, std::vector<Placement> clips, std::span<const davud_time::Range> ranges);

// Inserts every clip in (start, id) order over what lies there, clearing
// nothing: the clips they cover stay whole beneath them (layered editing).
void lay_clips(Session& session, std::vector<Placement> clips);

// Whether a clip moved, duplicated, pasted or recorded over others leaves
// the covered clips in the track (the project's "Keep covered clips").
bool keeps_covered(const Session& session);

// Empties [start, end) of the track and answers the removed clips, in clip-set
// order, with starts relative to `start`. With ripple the later material
// (up to the next locked clip, never before 0) closes the gap.
std::vector<Clip> clear_range(Session& session, TrackId track, std::int64_t start, std::int64_t end, bool ripple);

// Removes the listed clips from every track; with lift the gaps that the
// unlocked ones leave are closed. Answers how many clips were taken out.
std::size_t remove_clips(Session& session, std::span<const ClipId> ids, bool lift);

// The destination of the track: the `to` of the first pair from it, else itself.
TrackId lands(std::span<const TrackPair> pairs, TrackId track);

// True when the track is visible in the track list: not hidden and not inside
// a closed folder (at most 63 folder levels up are looked at).
bool shown(const davud_model::CowList<davud_model::track::Track>& tracks,
           const davud_model::track::Track& track);

}  // namespace davud_engine::edit
