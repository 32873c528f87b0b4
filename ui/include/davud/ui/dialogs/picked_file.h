#pragma once
// A file dialog's answer for the form that asked for it. The dialog is shown
// beside the window and answers in a later frame, when the form may have
// closed: the form keeps a slot, the answer fills it, and the form takes it
// from there in its next frame.

#include <filesystem>
#include <memory>
#include <optional>

#include "davud/ui/services.h"

namespace davud_ui::dialogs {

struct PickedFile {
  bool answered = false;
  std::optional<std::filesystem::path> path;  // none: cancelled
};
using PickedSlot = std::shared_ptr<PickedFile>;

// A fresh slot for `slot` and the answer that fills it.
services::Chosen wait_for_answer(PickedSlot& slot);
// The answer once it came (none inside: cancelled), emptying the slot; none
// while the dialog is still open or none was asked for.
std::optional<std::optional<std::filesystem::path>> take_answer(PickedSlot& slot);

}  // namespace davud_ui::dialogs
