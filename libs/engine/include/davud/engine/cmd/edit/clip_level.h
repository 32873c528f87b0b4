#pragma once
// Copying, cutting, clearing and pasting clip level: the level curve (clip
// gain plus envelope, in dB) of the clips under a range, sampled onto the
// clipboard as one list of (offset from the range start, dB) per track, and
// written back into the envelopes of the clips under a paste range.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd {

namespace edit_more {

// edit.copy_clip_level: {tracks?, start?, end?}. Answers {"points", "length"}.
CommandResult copy_clip_level(Engine& engine, const nlohmann::ordered_json& params);
// The same, its errors naming command `id` (the cut's copy step).
CommandResult copy_clip_level(Engine& engine, const nlohmann::ordered_json& params, std::string_view id);

// edit.paste_clip_level: {tracks?, at?}. Answers {"clips"}: clips rewritten.
CommandResult paste_clip_level(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace edit_more

namespace edit {

// edit.clear_clip_level: the given clips go to a flat 0 dB. Answers {"clips"}.
CommandResult reset_clip_level(Engine& engine, const nlohmann::ordered_json& params);

// edit.cut_clip_level: the copy (errors naming edit.cut_clip_level), then,
// only when it succeeded, the reset, whose answer is the command's.
CommandResult cut_clip_level(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace edit

}  // namespace davud_engine::cmd
