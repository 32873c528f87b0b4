// Choosing the edit tool.

#include "davud/engine/cmd/edit/tool.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/retime_turn.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit {

// Resolves the tool id before opening the session for writing, so a missing or unknown id changes
// nothing. Choosing a retime tool first turns retiming on if its flag is off; choosing another
// tool leaves that flag as it is.
CommandResult tool(Engine& engine, const nlohmann::ordered_json& params) {
  const auto id = str_param(params, "tool");
  const auto chosen = id ? davud_model::session::tool_from_id(*id) : std::nullopt;
  if (!chosen) return std::unexpected(bad("edit.tool", "unknown tool"));
  auto& session = engine.session_mut();
  if (davud_model::session::is_retime(*chosen) && !session.edit.flag("edit.retime")) retime::turn(session, true);
  session.edit.tool = *chosen;
  return nlohmann::ordered_json{{"tool", davud_model::session::name(*chosen)}};
}

}  // namespace davud_engine::cmd::edit
