#pragma once
// The Automation window: the automation mode of the selected tracks (all
// tracks when none is selected), which kinds of control movement an
// automation pass records, and two commands on the curves. A mode change and
// the curve commands are engine commands; the recording choices are
// switches of the session's edit state that the automation pass reads.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/automation_param.h"
#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::panels::studio_windows {

// The tracks a mode click applies to and how the window names them.
struct AutomationTargets {
  std::vector<davud_model::TrackId> ids;  // session order
  std::optional<davud_model::automation::AutomationMode> common;
  std::string text;         // English for the two fixed texts; names are the tracks' own
  bool all_tracks = false;  // nothing usable selected: every track but folders
};
AutomationTargets automation_targets(const davud_model::session::Session& session);

// The word "mix.automation_mode" takes for a mode.
std::string_view mode_word(davud_model::automation::AutomationMode mode);

struct RecordingKind {
  std::string_view key;
  std::string_view label;
  std::string_view description;
};
const std::array<RecordingKind, 5>& recording_kinds();

// What one frame of the window asks for, applied after drawing.
struct AutomationChoice {
  std::optional<davud_model::automation::AutomationMode> mode;
  std::optional<std::pair<std::string_view, bool>> recording;  // key, whether it recorded
  std::optional<std::string_view> curve_command;
};
void apply_automation_choice(AppCore& core, const AutomationTargets& targets, const AutomationChoice& choice);

// The window's content.
void automation(AppCore& core, widgets::Kit& kit);

}  // namespace davud_ui::panels::studio_windows
