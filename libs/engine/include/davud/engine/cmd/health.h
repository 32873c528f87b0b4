#pragma once
// The audio health report: whether every audio clip of every clip set can
// play where it lies (its source known, its audio loaded at the project rate
// with even channels, its length, stretch and offset inside that audio). It
// reads neither files nor sample values and changes nothing.

#include <cstddef>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_model::clip {
struct Clip;
}
namespace davud_model::source {
struct Source;
}
namespace davud_model::track {
struct Track;
struct Clipset;
}  // namespace davud_model::track

namespace davud_engine::cmd::health {

// What the report says about its scope, word for word.
inline constexpr std::string_view kScope =
    "All versions; loaded audio availability and clip bounds only. Does not check files on disk, signal levels, "
    "plugins or routing.";

// Where a clip issue was found.
struct ClipPlace {
  const davud_model::track::Track* track = nullptr;
  const davud_model::track::Clipset* clipset = nullptr;
  bool active = false;
  const davud_model::clip::Clip* clip = nullptr;
  const davud_model::source::Source* source = nullptr;  // none when the session has no record of it
};

// session.audio_health: the report object. Parameters are ignored; never fails.
CommandResult report(Engine& engine, const nlohmann::ordered_json& params);

// Appends one clip issue with its code and message to `issues`.
void check_audio_clip(nlohmann::ordered_json& issues, const ClipPlace& place, std::string_view code,
                      std::string_view message);

}  // namespace davud_engine::cmd::health
