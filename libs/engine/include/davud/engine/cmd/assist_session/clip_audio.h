#pragma once
// The audio clip that audio to MIDI and tempo matching read: the one named
// by "clip", else the first usable one of the selection, and its sound as
// one mono channel.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::clip {
struct Clip;
}
namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::cmd::assist_session {

// "clip" as a non-negative whole number; any other value counts as absent.
std::optional<std::uint64_t> clip_param(const nlohmann::ordered_json& params);

struct ChosenClip {
  const davud_model::clip::Clip* clip = nullptr;
  davud_model::TrackId track;
};

// The clip with id `wanted` on any track's active clip set when given (none
// when it is missing); else the first selected clip that holds audio; else,
// with `from_tracks`, the first audio clip of each selected track in turn.
std::optional<ChosenClip> choose_clip(const davud_model::session::Session& session, std::optional<std::uint64_t> wanted,
                                      bool from_tracks);

// The decoded audio of an audio clip, or none when it holds MIDI or video or
// its source is not loaded.
const davud_model::source::SourceAudio* sound_of(const davud_model::session::Session& session,
                                                 const davud_model::clip::Clip& clip);

// `frames` frames from `offset` (0 when negative) averaged over the
// channels; a channel that ends early gives zeros.
std::vector<float> mono_mix(const davud_model::source::SourceAudio& audio, std::int64_t offset, std::int64_t frames);

}  // namespace davud_engine::cmd::assist_session
