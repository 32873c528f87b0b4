/*
 * Decides from the engine's current state whether a command can run. An empty result means yes,
 * and otherwise the error is the reason as text. The checks take a const engine and change
 * nothing.
 */
#include "davud/engine/cmd/predicates.h"

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd {

Availability has_tracks(const Engine& engine) {
  if (engine.session().tracks.empty()) return std::unexpected("the project has no tracks");
  return {};
}

Availability has_selection(const Engine& engine) {
  const auto& edit = engine.session().edit;
  if (edit.selected_tracks.empty() && edit.selected_clips.empty()) return std::unexpected("nothing is selected");
  return {};
}

Availability has_range(const Engine& engine) {
  const auto& edit = engine.session().edit;
  // A time range needs a selected track and a start before its end, so a cursor at 100 to 100 does
  // not count. Selected clips suffice without either.
  const bool track_range = !edit.selected_tracks.empty() && edit.selection.start < edit.selection.end;
  if (!track_range && edit.selected_clips.empty()) return std::unexpected("make an edit selection first");
  return {};
}

Availability has_clipboard(const Engine& engine) {
  if (engine.clipboard().clips.empty()) return std::unexpected("the clipboard is empty");
  return {};
}

Availability can_undo(const Engine& engine) {
  if (engine.undo_list().empty()) return std::unexpected("nothing to undo");
  return {};
}

Availability can_redo(const Engine& engine) {
  if (engine.redo_list().empty()) return std::unexpected("nothing to redo");
  return {};
}

}  // namespace davud_engine::cmd
