#pragma once
// The command table: one static row per named command, with its lookup and
// its JSON description. Rows are plain data (static texts and plain function
// pointers) built once on first use and read-only afterwards.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/error.h"

namespace davud_engine {
class Engine;
}

namespace davud_engine::cmd {

// Success, or the reason the command cannot run now (lower case, no full stop).
using Availability = std::expected<void, std::string>;
using Predicate = Availability (*)(const Engine&);
using CommandResult = std::expected<nlohmann::ordered_json, EngineError>;
using Handler = CommandResult (*)(Engine&, const nlohmann::ordered_json&);
// A handler shared by rows that differ only by a name (a flag, a ruler): the
// row carries the name as its datum.
using DatumHandler = CommandResult (*)(Engine&, const nlohmann::ordered_json&, std::string_view datum);

struct CommandInfo;

struct CommandSpec {
  std::optional<std::string_view> shortcut;  // default key chord ("Cmd+Shift+Z")
  std::string_view id;                       // "family.name", unique in the table
  std::string_view label;                    // menu text and undo step name
  std::span<const std::string_view> menu;    // outermost menu first; empty for none
  std::string_view params;                   // a line for people: "{track?, at}"
  Predicate enabled = nullptr;
  Handler run = nullptr;
  bool journaled = false;  // a successful run goes to the journal
  bool undoable = false;   // a successful run that changed the session is an undo step
  bool view_only = false;  // runs on the view path: no undo, no journal
  DatumHandler run_datum = nullptr;  // runs instead of `run` when set, given `datum`
  std::string_view datum;
  // It writes or renders the plug-ins' inner states the document holds (a
  // save, a bounce, a preset): the caller hands the live instances' states
  // to the document first.
  bool takes_plugin_states = false;

  // Runs the row's handler.
  CommandResult execute(Engine& engine, const nlohmann::ordered_json& params) const;
  // Whether the row has a handler at all.
  bool runs() const { return run != nullptr || run_datum != nullptr; }

  // The row's description now: its texts and what its predicate answers.
  CommandInfo info(const Engine& engine) const;
};

struct CommandInfo {
  std::string id;
  std::string label;
  std::vector<std::string> menu;
  std::optional<std::string> shortcut;
  std::string params;
  bool enabled = true;
  std::optional<std::string> disabled_reason;

  // An object with the seven keys, in the order id, label, menu, shortcut,
  // params, enabled, disabled_reason (sort the value for a result).
  nlohmann::ordered_json to_json() const;
};

using CommandTable = std::span<const CommandSpec>;

// The whole table in table order, built on the first call.
CommandTable command_specs();

// The row with exactly this id in `table` (byte for byte, first match), or
// none. The program's table is searched through an index built with it;
// other tables are walked in order.
const CommandSpec* find_command(CommandTable table, std::string_view id);
// The same search in the program's table.
const CommandSpec* find_command(std::string_view id);
// The walk in table order, for any table.
const CommandSpec* find_command_linear(CommandTable table, std::string_view id);

// The predicate that always succeeds.
Availability always(const Engine& engine);

}  // namespace davud_engine::cmd
