/*
 * Carries a file picker's answer from its callback to a dialog that polls in later frames, through
 * a shared slot that each new question replaces and taking the answer empties.
 */
#include "davud/ui/dialogs/picked_file.h"

#include <utility>

namespace davud_ui::dialogs {

services::Chosen wait_for_answer(PickedSlot& slot) {
  slot = std::make_shared<PickedFile>();
  return [kept = slot](std::optional<std::filesystem::path> path) {
    kept->answered = true;
    kept->path = std::move(path);
  };
}

std::optional<std::optional<std::filesystem::path>> take_answer(PickedSlot& slot) {
  if (!slot || !slot->answered) return std::nullopt;
  auto answer = std::move(slot->path);
  slot.reset();
  return answer;
}

}  // namespace davud_ui::dialogs
