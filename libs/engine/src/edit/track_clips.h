#pragma once
// Shared plumbing of the editing algorithms: finding a track's active clip
// set for reading or writing, the lock test, tick conversion and id sets.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::edit::track_clips {

using IdSet = std::unordered_set<davud_model::ClipId>;

inline IdSet id_set(std::span<const davud_model::ClipId> ids) { return IdSet(ids.begin(), ids.end()); }

inline bool locked(const davud_model::clip::Clip& clip) noexcept { return clip.edit_locked || clip.time_locked; }

// The track's active clip list; none for a missing track or one without an
// active clip set.
inline const davud_model::CowList<davud_model::clip::Clip>* clips_of(const davud_model::session::Session& session,
                                                                     davud_model::TrackId track) noexcept {
  const davud_model::track::Track* t = session.track(track);
  if (t == nullptr || t->active() == nullptr) return nullptr;
  return &t->active()->clips;
}

// The same clip set for writing (the track is copied first when shared).
inline davud_model::track::Clipset* clipset_mut(davud_model::session::Session& session, davud_model::TrackId track) {
  const std::optional<std::size_t> index = session.track_index(track);
  if (!index || session.tracks[*index].active() == nullptr) return nullptr;
  davud_model::track::Track& t = session.tracks.mut(*index);
  return &t.clipsets[t.active_clipset];
}

// A sample position as the nearest tick (halves away from zero, NaN as 0, saturating).
inline std::int64_t tick_of(const davud_time::tempo::TempoMap& tempo, std::uint32_t rate, std::int64_t position) {
  return davud_time::round_to_i64(tempo.samples_to_ticks_f(position, rate));
}

}  // namespace davud_engine::edit::track_clips
