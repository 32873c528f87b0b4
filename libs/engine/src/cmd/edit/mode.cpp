// The edit mode, grid snapping outside the grid modes, and the ripple lock.

#include "davud/engine/cmd/edit/mode.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::session::EditMode;

// Ripple mode and the ripple lock exclude each other here: set_mode refuses Ripple while the lock
// flag is set, and ripple_lock refuses to set it while Ripple is the mode. The grid modes and the
// snap flag are tied the same way, as set_mode clears the flag on entering a grid mode and
// snap_to_grid then refuses to toggle it. Mode and flags share the session's edit state.
constexpr std::string_view kSnapFlag = "edit.snap_to_grid";
constexpr std::string_view kRippleLockFlag = "edit.ripple_lock";
constexpr std::string_view kRelativeGridFlag = "edit.relative_grid";

bool is_grid_mode(EditMode mode) { return mode == EditMode::Grid || mode == EditMode::GridRelative; }

}  // namespace

CommandResult set_mode(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.mode";
  const auto text = str_param(params, "mode");
  const auto mode = text ? davud_model::session::edit_mode_from_id(*text) : std::nullopt;
  if (!mode) return std::unexpected(bad(kId, "mode must be ripple|free_move|place_at|grid|relative_grid"));
  if (*mode == EditMode::Ripple && engine.session().edit.flag(kRippleLockFlag)) {
    return std::unexpected(bad(kId, "Ripple is locked"));
  }
  const bool snap = bool_or(params, "snap_to_grid", false);
  auto& edit = engine.session_mut().edit;
  edit.edit_mode = *mode;
  if (is_grid_mode(*mode)) {
    // A grid mode drops the request's own snap_to_grid: {mode: grid, snap_to_grid: true} stores
    // false and replies false.
    edit.set_flag(kSnapFlag, false);
    edit.set_flag(kRelativeGridFlag, *mode == EditMode::GridRelative);
  } else {
    // Written on each change to a non-grid mode, so leaving snap_to_grid out turns snapping off
    // even if it was on.
    edit.set_flag(kSnapFlag, snap);
  }
  return nlohmann::ordered_json{{"mode", davud_model::session::name(*mode)}, {"snap_to_grid", snap && !is_grid_mode(*mode)}};
}

CommandResult snap_to_grid(Engine& engine, const nlohmann::ordered_json& params) {
  if (is_grid_mode(engine.session().edit.edit_mode)) {
    return std::unexpected(bad("edit.snap_to_grid", "Grid mode always snaps"));
  }
  return more_util::toggle_flag(engine, params, kSnapFlag);
}

CommandResult ripple_lock(Engine& engine, const nlohmann::ordered_json& params) {
  // A missing value counts as true, so in Ripple mode a bare toggle is refused and an explicit
  // false goes through.
  if (engine.session().edit.edit_mode == EditMode::Ripple && bool_or(params, "value", true)) {
    return std::unexpected(bad("edit.ripple_lock", "leave Ripple mode before locking it"));
  }
  return more_util::toggle_flag(engine, params, kRippleLockFlag);
}

}  // namespace davud_engine::cmd::edit
