#pragma once
// Re-timing audio clips: the time map a clip has (or would start from), and
// committing an edited map -- rendering the warped audio as a new source
// when the map changed audibly -- or returning the clip to its unstretched
// audio. Rendered sources nothing needs any more are removed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "davud/engine/error.h"
#include "davud/model/clip.h"
#include "davud/model/retime.h"
#include "davud/model/session.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::retime {

// The clip's map while it plays that map's audio; else a map over the
// source a stretch render was made from (when the edit state records one);
// else a fresh map of the whole source onto itself. None for clips that are
// not audio or whose audio is not loaded.
std::optional<davud_model::retime::Retime> map_of(const davud_model::session::Session& session,
                                                  const davud_model::clip::Clip& clip);

// The edit-state value a stretch render left for the clip under "src",
// "off" or "len".
std::optional<double> before_stretch(const davud_model::session::Session& session, davud_model::ClipId clip,
                                     const std::string& key);

// Stores the edited map on the clip: a map that only shifts returns the
// clip to its original audio; a map that moves no knot by more than a frame
// is stored as it is; any other map is rendered. Errors are bad-parameters
// errors of `command`.
std::expected<void, EngineError> apply(Engine& engine, std::string_view command, davud_model::ClipId clip,
                                       const davud_model::retime::Retime& map);

// Returns a re-timed clip to its original audio; false when it was not re-timed.
bool clear(Engine& engine, davud_model::ClipId clip);

// Removes a rendered source from the session unless it is the original, a
// stretch record, a clipboard clip or any clip of any version still needs it.
void drop_audio(Engine& engine, davud_model::SourceId audio, davud_model::SourceId original);

}  // namespace davud_engine::retime
