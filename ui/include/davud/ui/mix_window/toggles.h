#pragma once
// The strip's switches: input monitor and record on one row, solo and mute
// on the next, and the automation mode box with its menu of modes.

#include <string_view>

#include "davud/model/automation.h"
#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/strip.h"

namespace davud_ui::mix_window {

// "auto read", ..., "touch/latch"; the short form "read", ..., "t/l".
std::string_view mode_text(davud_model::automation::AutomationMode mode, bool short_text);
// The "mode" word of `mix.automation_mode`.
std::string_view mode_word(davud_model::automation::AutomationMode mode);

float toggle_rows(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top);
void automation_mode_box(AppCore& core, widgets::Kit& kit, const davud_model::track::Track& track, bool short_text,
                         const widgets::Rect& box, std::string_view suffix);
// The group band's place: the group's name box and the automation mode box under it.
float group_selector(AppCore& core, widgets::Kit& kit, const StripCtx& strip, float top);

}  // namespace davud_ui::mix_window
