#pragma once
// Clip chains (per-clip effect settings kept in the edit state as
// "clip_fx.<clip>.<name>", bypassed by the flag "clip_fx.bypass.<clip>"),
// putting clips back into one group, and removing the copies of a loop.
// Refusals (after "bad parameters for `<id>`: "):
//   clip.effects_set    "`params` must be an object of numbers"
//   clip.effects_bypass "select a clip"
//   clip.effects_render the render limit's refusal
//   clip.regroup        "select two or more clips"
//   clip.unloop         "unknown mode `<mode>`", "the selection is not a looped clip"

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/model/clip.h"

namespace davud_engine::cmd::clip_more {

// The longest setting name kept.
inline constexpr std::size_t kSettingNameLength = 64;

// `clip.effects_set`: {"clips": ids, "params": settings stored per clip}.
CommandResult effects_set(Engine& engine, const nlohmann::ordered_json& params);
// `clip.effects_bypass`: {"bypass": state set, "clips": ids}.
CommandResult effects_bypass(Engine& engine, const nlohmann::ordered_json& params);
// `clip.effects_render`: {"rendered": clips rendered}; every target loses its settings.
CommandResult effects_render(Engine& engine, const nlohmann::ordered_json& params);
// `clip.regroup`: {"clips": clips found, "group": the most common group or a new one}.
CommandResult regroup(Engine& engine, const nlohmann::ordered_json& params);
// `clip.unloop`: {"copies": copies found, "removed": whether they were removed}.
CommandResult unloop(Engine& engine, const nlohmann::ordered_json& params);

// Both contents are of one kind and play the same material from the same place.
bool same_content(const davud_model::clip::Clip& a, const davud_model::clip::Clip& b);
// `s` is the shortened last copy of a loop of `x` within `clips`.
bool cut_short(const std::vector<davud_model::clip::Clip>& clips, const davud_model::clip::Clip& x,
               const davud_model::clip::Clip& s);

}  // namespace davud_engine::cmd::clip_more
