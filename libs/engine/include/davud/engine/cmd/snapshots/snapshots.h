#pragma once
// Console snapshots: the settings of every channel strip kept under a name in
// the session, saved, recalled, stepped through, renamed and deleted.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::snapshots {

// A snapshot name: trimmed, cut to 256 characters; empty or holding a control
// character is refused for `id` with "a snapshot needs a name".
std::expected<std::string, EngineError> clean_name(std::string_view id, std::string_view text);
// The snapshot the parameters name: a usable `index`, else `name` (exact).
std::expected<std::size_t, EngineError> which(const davud_model::session::Session& session, std::string_view id,
                                              const nlohmann::ordered_json& params);
// The first snapshot whose recall would change nothing on the tracks still
// there (at least one of its tracks must be there); none otherwise.
std::optional<std::size_t> current(const davud_model::session::Session& session);

CommandResult save(Engine& engine, const nlohmann::ordered_json& params);
CommandResult recall(Engine& engine, const nlohmann::ordered_json& params);
CommandResult step(Engine& engine, bool forward);
CommandResult next(Engine& engine, const nlohmann::ordered_json& params);
CommandResult previous(Engine& engine, const nlohmann::ordered_json& params);
CommandResult rename(Engine& engine, const nlohmann::ordered_json& params);
CommandResult remove(Engine& engine, const nlohmann::ordered_json& params);
CommandResult list(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::snapshots
