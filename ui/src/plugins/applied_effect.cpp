/*
 * Folds an applied effect's history into one undo step. Starting from the newest step, the code
 * walks back through the undo list and joins only when an unbroken run of changes to the same slot
 * leads back to the insert. If another kind of step lies between, the list stays as it was.
 */
#include "davud/ui/plugins/applied_effect.h"

#include <optional>
#include <string>
#include <string_view>

#include "davud/model/session.h"
#include "davud/ui/plugins/preset_bar.h"

namespace davud_ui::app::plugins {

namespace {

constexpr std::string_view kInsert = "Insert Plugin";
constexpr std::string_view kApply = "Apply Effect";

bool edits_the_effect(std::string_view label) {
  return label == "Set Plugin Parameter" || label == "Load Plugin Preset" || label == "Bypass Insert";
}

std::optional<davud_model::mixer::Insert> insert_in(const davud_engine::Session& session, davud_model::TrackId track,
                                                    std::size_t slot) {
  return preset_bar::slot_insert(session.tracks, track, slot);
}

}  // namespace

void applied_effect_is_one_undo(davud_engine::Engine& engine, davud_model::TrackId track, std::size_t slot) {
  const auto& undo = engine.undo_list();
  const std::size_t n = undo.size();
  if (n < 2) return;
  // The document before the apply holds the effect in its slot.
  const auto effect = insert_in(*undo[n - 1].session, track, slot);
  if (!effect) return;
  // Entry i holds the document from before step i, so the document after it is the one in entry i
  // + 1, or the live session for the newest step.
  const auto after = [&](std::size_t i) -> const davud_engine::Session& {
    return i + 1 < n ? *undo[i + 1].session : engine.session();
  };
  // The step changed that slot and left the effect in it.
  const auto of_the_slot = [&](std::size_t i) {
    const auto before_step = insert_in(*undo[i].session, track, slot);
    const auto after_step = insert_in(after(i), track, slot);
    return after_step && after_step->plugin == effect->plugin && before_step != after_step;
  };
  const std::string& previous = undo[n - 2].label;
  if (!of_the_slot(n - 2)) return;
  if (previous == kInsert) {
    engine.join_last_undo_steps(2, std::string(kApply));
    return;
  }
  if (!edits_the_effect(previous)) return;
  // Steps n - 1 and n - 2 are counted already, so the first one looked at here is the third. With
  // the labels insert, set parameter, apply, i is 0 and all 3 steps are joined.
  std::size_t count = 3;
  for (std::size_t i = n - 2; i-- > 0; ++count) {
    if (!of_the_slot(i)) return;
    if (undo[i].label == kInsert) {
      engine.join_last_undo_steps(count, std::string(kApply));
      return;
    }
    if (!edits_the_effect(undo[i].label)) return;
  }
}

}  // namespace davud_ui::app::plugins
