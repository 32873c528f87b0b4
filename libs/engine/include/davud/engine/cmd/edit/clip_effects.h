#pragma once
// Copying, cutting, clearing and pasting a clip's clip-effect settings (its
// "Clip Chain"). The settings are not fields of the clip: they are the edit
// state's values under "clip_fx.<clip id>.<name>", and the clip's bypass is
// the flag "clip_fx.bypass.<clip id>". Names and values are opaque here.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit_more {

// The three rows edit.copy_clip_effects (copy), edit.cut_clip_effects (copy,
// remove) and edit.clear_clip_effects (remove). Copy puts the first clip's
// settings alone on the clipboard; remove drops every given clip's settings
// and bypass. Answers {"clips", "copied", "removed"}.
CommandResult clip_effects(Engine& engine, const nlohmann::ordered_json& params, bool copy, bool remove,
                           std::string_view id);

// edit.paste_clip_effects: replaces every given clip's settings with the
// copied ones (bypass untouched). Answers {"clips"}.
CommandResult paste_clip_effects(Engine& engine, const nlohmann::ordered_json& params);

// The three rows that call clip_effects with their switches and ids.
CommandResult copy_clip_effects(Engine& engine, const nlohmann::ordered_json& params);
CommandResult cut_clip_effects(Engine& engine, const nlohmann::ordered_json& params);
CommandResult clear_clip_effects(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit_more
