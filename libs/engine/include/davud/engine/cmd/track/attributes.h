#pragma once
// Commands that change one attribute of tracks: name, notes and how they are
// written, colour, height, lane view, the on/off flags, the stretch
// algorithm, and the small monitoring, go-to and peak-light commands.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/track.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::track {

// Names are cut to this many characters after trimming.
inline constexpr std::size_t kTrackNameLimit = 64;

// track.rename {track, name} -> {"name"}; a folder's bus follows its name.
CommandResult rename(Engine& engine, const nlohmann::ordered_json& params);
// track.comments {track, comments} -> {}.
CommandResult comments(Engine& engine, const nlohmann::ordered_json& params);
// track.note_style {track, color?, size?} -> {}.
CommandResult note_style(Engine& engine, const nlohmann::ordered_json& params);
// track.color {tracks?, color} -> {"color": [r, g, b]}.
CommandResult color(Engine& engine, const nlohmann::ordered_json& params);
// track.height {tracks?, height} -> {"height"}.
CommandResult height(Engine& engine, const nlohmann::ordered_json& params);
// One preset taller or shorter, answered under `id`: {"changed": n}.
CommandResult height_step(Engine& engine, const nlohmann::ordered_json& params, std::string_view id, bool taller);
CommandResult height_up(Engine& engine, const nlohmann::ordered_json& params);
CommandResult height_down(Engine& engine, const nlohmann::ordered_json& params);
// track.view {tracks?, view} -> {"view"}.
CommandResult view(Engine& engine, const nlohmann::ordered_json& params);

// The on/off field a flag command sets.
using TrackFlag = bool davud_model::track::Track::*;
// Sets or toggles `field` of the targets: {"tracks": [ids], "value": bool}.
CommandResult flag(Engine& engine, const nlohmann::ordered_json& params, std::string_view id, TrackFlag field);
CommandResult make_inactive(Engine& engine, const nlohmann::ordered_json& params);
CommandResult hide(Engine& engine, const nlohmann::ordered_json& params);
CommandResult pin(Engine& engine, const nlohmann::ordered_json& params);
CommandResult freeze(Engine& engine, const nlohmann::ordered_json& params);
CommandResult timebase(Engine& engine, const nlohmann::ordered_json& params);

// track.stretch_mode {tracks?, algorithm?} -> {"algorithm": text | null}.
CommandResult stretch_mode(Engine& engine, const nlohmann::ordered_json& params);
// track.set_record_to_input_only {} -> {"tracks": armed count}; a runtime change.
CommandResult set_record_to_input_only(Engine& engine, const nlohmann::ordered_json& params);
// track.scroll_to {track} -> {"track"}: selects that one track.
CommandResult scroll_to(Engine& engine, const nlohmann::ordered_json& params);
// track.clear_clip_indicators {} -> {"cleared": true}; the lights live outside the session.
CommandResult clear_clip_indicators(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::track
