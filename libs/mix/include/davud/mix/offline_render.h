#pragma once
// Offline renders of a track's clips without the mixer: what silence and
// transient detection, clip level renders and clip joins read. Each clip that
// is not muted plays with its level, envelope, fades, stretch and its own
// effects (in a project that keeps covered clips, only where no clip above it
// covers it); the track's inserts, fader and pan are not applied.

#include <cstdint>
#include <utility>
#include <vector>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}

namespace davud_mix::offline {

// No render returns more samples than this over all its channels.
inline constexpr std::int64_t kRenderLimitSamples = 536'870'912;

// One buffer per channel of the track's format, each
// min(kRenderLimitSamples / channels, end - start) samples long (none when
// end <= start); clips that do not reach into the range leave silence. An
// unknown track gives no channels at all.
std::vector<std::vector<float>> render_clips(const davud_model::session::Session& session, davud_model::TrackId track,
                                             std::int64_t start, std::int64_t end);

// The parts of [start, end) where the track's clips may sound, in order and
// apart, so that a reader can skip the silence between clips: render_clips
// over one of them gives the very samples render_clips over the whole range
// gives there, and everything outside them is silent. A clip with effects of
// its own makes the whole range one part (its effects run, and ring on, from
// the range's start). None for an unknown track or an empty range.
std::vector<std::pair<std::int64_t, std::int64_t>> sounding_spans(const davud_model::session::Session& session,
                                                                  davud_model::TrackId track, std::int64_t start,
                                                                  std::int64_t end);

}  // namespace davud_mix::offline
