#include "davud/engine/cmd/command.h"

#include <nlohmann/json.hpp>

namespace davud_engine::cmd {

namespace command_detail {

// The families append their rows here, family after family, in the table's
// fixed order. No family is part of the engine core yet.
std::vector<CommandSpec> build_table() {
  std::vector<CommandSpec> rows;
  return rows;
}

}  // namespace command_detail

CommandInfo CommandSpec::info(const Engine& engine) const {
  CommandInfo out;
  out.id = id;
  out.label = label;
  out.menu.assign(menu.begin(), menu.end());
  if (shortcut) out.shortcut = std::string(*shortcut);
  out.params = params;
  if (enabled != nullptr) {
    Availability answer = enabled(engine);
    if (!answer) {
      out.enabled = false;
      out.disabled_reason = std::move(answer.error());
    }
  }
  return out;
}

nlohmann::ordered_json CommandInfo::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["label"] = label;
  out["menu"] = menu;
  out["shortcut"] = shortcut ? nlohmann::ordered_json(*shortcut) : nlohmann::ordered_json(nullptr);
  out["params"] = params;
  out["enabled"] = enabled;
  out["disabled_reason"] = disabled_reason ? nlohmann::ordered_json(*disabled_reason) : nlohmann::ordered_json(nullptr);
  return out;
}

CommandTable command_specs() {
  static const std::vector<CommandSpec> table = command_detail::build_table();
  return table;
}

const CommandSpec* find_command(CommandTable table, std::string_view id) {
  for (const CommandSpec& row : table) {
    if (row.id.size() == id.size() && row.id == id) return &row;
  }
  return nullptr;
}

const CommandSpec* find_command(std::string_view id) { return find_command(command_specs(), id); }

Availability always(const Engine&) { return {}; }

}  // namespace davud_engine::cmd
