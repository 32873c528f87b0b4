// Recall Last Selection.

#include "davud/engine/cmd/edit/selection_memory.h"

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit {

// Brings back the range and tracks the engine remembers. With nothing remembered it fails before
// touching the session.
CommandResult restore_selection(Engine& engine, const nlohmann::ordered_json&) {
  const auto& remembered = engine.previous_selection();
  if (!remembered) return std::unexpected(bad("edit.restore_last_selection", "no previous selection to restore"));
  // Copied first: running the command may replace what is remembered.
  const davud_time::Range range = remembered->selection;
  std::vector<davud_model::TrackId> kept;
  kept.reserve(remembered->tracks.size());
  // Tracks that have since left the session are dropped, so no stale id is selected. The range
  // comes back even if no track remains.
  for (const auto id : remembered->tracks) {
    if (engine.session().track(id) != nullptr) kept.push_back(id);
  }
  auto& edit = engine.session_mut().edit;
  edit.selection = range;
  edit.selected_tracks = std::move(kept);
  return nlohmann::ordered_json{{"selection", {{"start", range.start}, {"end", range.end}}}};
}

}  // namespace davud_engine::cmd::edit
