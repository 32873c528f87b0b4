#pragma once
// Attributes of clips already on the timeline: locks, layering, rating,
// groups, name, clip level and its render, and colour. Every handler finds a
// clip as the first with its id in a track's active version; ids that find
// nothing are skipped. Refusals (after "bad parameters for `<id>`: "):
//   clip.group        "select two or more clips"
//   clip.rename       "`name` required"
//   clip.level        "`db` or `delta_db` required"
//   clip.level_render the render limit's refusal

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::clip {

// Lower and upper bound of a clip level set by these commands (dB).
inline constexpr float kMinLevelDb = -144.0F;
inline constexpr float kMaxLevelDb = 36.0F;

// `clip.edit_lock`, `clip.time_lock`: the boolean "value", else on unless
// every id finds a clip that is locked already. {"clips": ids, "value": set}.
CommandResult edit_lock(Engine& engine, const nlohmann::ordered_json& params);
CommandResult time_lock(Engine& engine, const nlohmann::ordered_json& params);

// `clip.send_to_back`, `clip.bring_to_front`: the targets move behind or in
// front of the other clips of every active version, each group keeping its order.
CommandResult send_to_back(Engine& engine, const nlohmann::ordered_json& params);
CommandResult bring_to_front(Engine& engine, const nlohmann::ordered_json& params);

// `clip.rating`: 0..5 (a fraction rounded). {"rating": the value set}.
CommandResult rating(Engine& engine, const nlohmann::ordered_json& params);

// `clip.group`: one new group id for two or more clips. {"group": id}.
CommandResult group(Engine& engine, const nlohmann::ordered_json& params);
// `clip.ungroup`: the clips leave their groups. {}.
CommandResult ungroup(Engine& engine, const nlohmann::ordered_json& params);
// `clip.ungroup_all`: every clip of every version leaves its group. {}.
CommandResult ungroup_all(Engine& engine, const nlohmann::ordered_json& params);

// `clip.rename`: the trimmed "name". {"clips": ids}.
CommandResult rename(Engine& engine, const nlohmann::ordered_json& params);

// `clip.level`: "db" (wins) or "delta_db", kept within -144..36. {"clips": ids}.
CommandResult gain(Engine& engine, const nlohmann::ordered_json& params);
// `clip.level_nudge_up`, `clip.level_nudge_down`: clip.level by +1 or -1 dB.
CommandResult nudge_up(Engine& engine, const nlohmann::ordered_json& params);
CommandResult nudge_down(Engine& engine, const nlohmann::ordered_json& params);

// `clip.level_render`: prints each audio clip's level, envelope and clip
// effects into new audio; effects printed so no longer apply on top of it.
// {"rendered": clips rendered}.
CommandResult level_render(Engine& engine, const nlohmann::ordered_json& params);
// `clip.level_bypass`: level 0 dB and no envelope. {}.
CommandResult level_bypass(Engine& engine, const nlohmann::ordered_json& params);

// `clip.color`: [r, g, b] (each 0..255; anything else 0) or, for any other
// value, no colour of its own. {}.
CommandResult color(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::clip
