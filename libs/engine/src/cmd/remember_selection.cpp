/*
 * Stores the selection and selected tracks from an earlier session state as the engine's previous
 * selection, provided at least one of the two has changed since.
 */
#include "davud/engine/cmd/remember_selection.h"

#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::cmd::edit {

void remember_selection(Engine& engine, const davud_model::session::Session& before) {
  const auto& now = engine.session().edit;
  // Returning here keeps the stored previous selection from being replaced by an equal copy.
  if (before.edit.selection == now.selection && before.edit.selected_tracks == now.selected_tracks) return;
  engine.set_previous_selection(PreviousSelection{before.edit.selection, before.edit.selected_tracks});
}

}  // namespace davud_engine::cmd::edit
