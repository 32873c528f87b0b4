#pragma once
// The silence commands: inserting silence into tracks and removing the quiet
// stretches of their audio, and the reader of the naming scheme that names
// the clips a strip leaves.

#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"
#include "davud/engine/error.h"
#include "davud/engine/io/strip_names.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd::edit {

// `edit.insert_silence`: {tracks?, start?, end?}. Answers {"inserted": length}.
CommandResult insert_silence(Engine& engine, const nlohmann::ordered_json& params);
// `edit.remove_silence`: the strip settings, {mode?, name?, suffix?, number?, zeros?}.
// Answers {"clips": n, "named": n}.
CommandResult remove_silence(Engine& engine, const nlohmann::ordered_json& params);

// The naming keys `name`, `suffix`, `number` and `zeros`: none when no name is
// given, else the scheme; errors are bad parameters of command `id`.
std::expected<std::optional<io::strip::StripNames>, EngineError> strip_names(std::string_view id,
                                                                            const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
