#pragma once
// Replacing a range of an audio or video track with one clip of new audio:
// the track's clips are rendered over the range without the mixer, the
// render becomes a new source, and one clip of it covers the cleared range.

#include <cstdint>
#include <expected>
#include <string_view>

#include "davud/engine/error.h"
#include "davud/engine/io/render_limit.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::render {

// Renders [max(start, 0), end) of the track into a source named after the
// track with "_consolidated" and places one clip of it over the cleared
// range. False, changing nothing, for a missing track, one that is not audio
// or video, or an empty range. Errors (of command `id`, nothing changed): a
// range longer than the render limit; a render of the wrong length.
std::expected<bool, EngineError> consolidate(Engine& engine, std::string_view id, davud_model::TrackId track,
                                             std::int64_t start, std::int64_t end);

}  // namespace davud_engine::io::render
