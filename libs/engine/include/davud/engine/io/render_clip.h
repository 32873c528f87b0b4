#pragma once
// Printing one audio clip's level, envelope and clip effects into new audio.

#include <expected>
#include <string_view>

#include "davud/engine/error.h"
#include "davud/model/ids.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::io::render {

// Renders the clip (first found in the tracks' active versions) as it sounds
// alone on its track, fades left out, into a new source "<clip name>_gain"
// and points the clip at it from offset 0 with level 0 dB, no envelope and
// stretch 1; start, length and fades stay. A muted clip is rendered as if it
// were not muted and stays muted. False, changing nothing, for a clip that
// is not found or not audio. Refuses (bad parameters of `command`) a clip
// longer than 2^29 samples over its track's channels.
std::expected<bool, EngineError> render_clip_level(Engine& engine, std::string_view command,
                                                   davud_model::ClipId clip);

}  // namespace davud_engine::io::render
