#pragma once
// Small facts about clips that the fade and crossfade code shares: locks,
// the spare source material before and after a clip, and writable access to
// a track's active clip set.

#include <cstdint>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track_clipset.h"

namespace davud_engine::edit::fade_facts {

bool locked(const davud_model::clip::Clip& clip) noexcept;
bool is_audio(const davud_model::clip::Clip& clip) noexcept;
// Source material left after the clip's end (saturating); 0 for MIDI or a
// source the session does not list. May be negative when the clip runs past it.
std::int64_t tail(const davud_model::session::Session& session, const davud_model::clip::Clip& clip) noexcept;
// Source material before the clip's start: its offset, 0 for MIDI.
std::int64_t head(const davud_model::clip::Clip& clip) noexcept;
// The track's active clip set, read-only; none when either is missing.
const davud_model::track::Clipset* active_set(const davud_model::session::Session& session,
                                              davud_model::TrackId track) noexcept;
// The same set for writing (the track and list are copied when shared).
davud_model::track::Clipset* active_set_mut(davud_model::session::Session& session, davud_model::TrackId track);
// An empty fade: length 0, curvature 0, equal power.
davud_model::clip::Fade empty_fade() noexcept;
davud_model::clip::Fade made_fade(std::int64_t len, davud_model::clip::FadeShape shape) noexcept;

}  // namespace davud_engine::edit::fade_facts
