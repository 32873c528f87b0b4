#pragma once
// The fade commands: creating and deleting fades over a selection or on one
// clip side, fading a clip from the Edit cursor to its start or end, and
// sliding, stretching or re-centring a crossfade.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// Which edge of the clip under the Edit cursor a fade-to command fades.
enum class FadeToward : bool { Start, End };

// `edit.fades_create`: {shape?, tracks?, start?, end?} or {clip, side, length, shape?, curvature?}.
// Answers {"fades": n}.
CommandResult fades_create(Engine& engine, const nlohmann::ordered_json& params);
// `edit.fades_delete`: {tracks?, start?, end?} or {clip, side}. Answers {"deleted": n}.
CommandResult fades_delete(Engine& engine, const nlohmann::ordered_json& params);
// `edit.fade_to_start` and `edit.fade_to_end` (named by `toward`): {tracks?}. Answers {"fades": n}.
CommandResult fade_to(Engine& engine, const nlohmann::ordered_json& params, FadeToward toward);
// The rows of the two fade-to commands.
CommandResult fade_to_start(Engine& engine, const nlohmann::ordered_json& params);
CommandResult fade_to_end(Engine& engine, const nlohmann::ordered_json& params);
// `edit.crossfade_adjust`: {clip, slide?, start?, end?} or {clip, centre}.
// Answers {"start", "end"} and, for a centre, {"centre", "bends"}.
CommandResult crossfade_adjust(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
