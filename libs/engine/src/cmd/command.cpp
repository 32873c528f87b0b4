/*
 * Gathers the rows of the command families into one table, built on first use, and finds, runs and
 * describes commands from it. Rows flow from kFamilies through build_table into IndexedTable,
 * whose sorted index points back into its own rows. Both find_command overloads search that index,
 * and a foreign table is scanned row by row instead. A row that was found is run by
 * CommandSpec::execute, or described by info for the engine's present state, and to_json turns
 * that description into JSON.
 */
#include "davud/engine/cmd/command.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/catalogue.h"

namespace davud_engine::cmd {

namespace {

// The families' rows, family after family, in the table's fixed order.
std::vector<CommandSpec> build_table() {
  std::size_t count = 0;
  for (const Family& family : kFamilies) count += family.specs().size();
  std::vector<CommandSpec> rows;
  rows.reserve(count);
  for (const Family& family : kFamilies) {
    const CommandTable part = family.specs();
    rows.insert(rows.end(), part.begin(), part.end());
  }
  return rows;
}

// The program's table with its rows ordered by id, for lookups that do not
// walk the whole table. Ids are unique, so the first match in table order is
// the only one.
struct IndexedTable {
  std::vector<CommandSpec> rows;
  // The pointers aim into rows, so rows must not grow or be reassigned once the constructor has
  // filled this index.
  std::vector<std::pair<std::string_view, const CommandSpec*>> by_id;

  IndexedTable() : rows(build_table()) {
    by_id.reserve(rows.size());
    for (const CommandSpec& row : rows) by_id.emplace_back(row.id, &row);
    std::stable_sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  const CommandSpec* find(std::string_view id) const {
    const auto at = std::lower_bound(by_id.begin(), by_id.end(), id,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound gives the first id not less than the key, which may be another id or the end.
    // With "a.x" and "a.z" in the table, "a.y" lands on "a.z" and must yield null.
    return at != by_id.end() && at->first == id ? at->second : nullptr;
  }
};

// Built once, by whichever thread asks first (a function-local static).
const IndexedTable& program_table() {
  static const IndexedTable table;
  return table;
}

}  // namespace

CommandResult CommandSpec::execute(Engine& engine, const nlohmann::ordered_json& params) const {
  // A row with run_datum passes its own datum along, so several rows can share one handler. A row
  // without it must have run set.
  return run_datum ? run_datum(engine, params, datum) : run(engine, params);
}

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

CommandTable command_specs() { return program_table().rows; }

const CommandSpec* find_command_linear(CommandTable table, std::string_view id) {
  for (const CommandSpec& row : table) {
    if (row.id.size() == id.size() && row.id == id) return &row;
  }
  return nullptr;
}

const CommandSpec* find_command(CommandTable table, std::string_view id) {
  const auto& program = program_table();
  // Address and length must both match: a part of the program's table fails here and is scanned,
  // so no row outside that part is returned.
  if (table.data() == program.rows.data() && table.size() == program.rows.size()) return program.find(id);
  return find_command_linear(table, id);
}

const CommandSpec* find_command(std::string_view id) { return program_table().find(id); }

Availability always(const Engine&) { return {}; }

}  // namespace davud_engine::cmd
