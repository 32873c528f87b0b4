#pragma once
// The Clip Chain window: the EQ and dynamics settings, effects gain and
// bypass of one audio clip, kept as named numbers and a named flag in the
// session's edit state. A slider drag is one undo step.

#include <optional>
#include <string>

#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::windows {

// The first selected clip; else the first audio clip under the playhead on a
// selected track (tracks in session order).
std::optional<davud_model::ClipId> chain_target(const davud_model::session::Session& session);
// "clip_fx.<clip>.<key>".
std::string chain_value_key(davud_model::ClipId clip, std::string_view key);

void clip_effects(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
