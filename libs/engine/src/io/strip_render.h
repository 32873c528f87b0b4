#pragma once
// The offline render of a track's clips that the silence scan and the
// transient finder read: every unmuted audio clip's source samples with its
// level, envelope and fades, summed, one channel per channel of the track's
// format. Clip effects and the mixer are not applied.

#include <cstdint>
#include <vector>

#include "davud/model/session.h"

namespace davud_engine::io::strip_render {

// Exactly end - start samples per channel (none when end <= start); silence
// for an unknown track.
std::vector<std::vector<float>> render_clips(const davud_model::session::Session& session, davud_model::TrackId track,
                                             std::int64_t start, std::int64_t end);

}  // namespace davud_engine::io::strip_render
